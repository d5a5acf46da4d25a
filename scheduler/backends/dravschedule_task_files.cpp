// The task files: the working copy made on demand, and the one write that
// changes both files, each replaced whole by a complete copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::dravschedule {
namespace {

// A working copy that someone else could have planted or changed is not read.
bool Trusted(const char *szPath) {
    struct stat st;
    return lstat(szPath, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & 022) == 0;
}

// Copies one file over another whole (a link planted at the destination is
// replaced, never followed; its owner and mode stay when keepOwner and the file is
// there); false with the failure logged.
bool CopyOver(const char *szFrom, const char *szTo, bool keepOwner) {
    std::string content;
    int code = qlibc::file::ReadWhole(szFrom, &content) == 0 ? 0 : QLIBC_E_READ;
    if (code == 0)
        code = qlibc::file::ReplaceWhole(
            szTo, content,
            keepOwner ? qlibc::file::OwnerOrDefault(szTo) : qlibc::file::NewFileOwner());
    if (code == 0) return true;
    QLIBC_ERR(code);
    QLIBC_LOG(LOG_ERR, "Copy sched conf failed. [%s] -> [%s] " QLIBC_ERR_STATE_FMT, szFrom, szTo,
              QLIBC_ERR_STATE_ARGS);
    return false;
}

constexpr const char kTempDir[] = "/tmp/";
constexpr const char kTempPrefix[] = "scheduled_tasks.tmp.";

// What changes killed in the middle left: the copies and the rewrites' temporaries
// beside them. Only a change makes them, under the task lock taken to change; a
// holder of the lock either way sees none in use. Only this process's account's
// own files go: a name of that form that another account made is left to it.
void RemoveLeftCopies() {
    const uid_t self = geteuid();
    (void)qlibc::dirs::EachEntryInRootDir(
        kTempDir, [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
            struct stat st;
            if (std::string_view(m.name).starts_with(kTempPrefix) &&
                fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == self)
                (void)unlinkat(m.dir, m.name, 0);
            return false;
        });
}

// The temporary copy of one change, removed on every way out; what a killed change
// left goes at the next use of the task files. Made new under a drawn name in
// the checked /tmp, it is this account's own there, which only it renames or
// removes.
class TempCopy {
  public:
    ~TempCopy() {
        if (!path_.empty()) (void)qlibc::dirs::RemoveRootFile(path_);
    }
    // Made with the working copy's content when it can be read.
    bool Make(bool fromWorkingCopy) {
        const std::string tmpl = std::string(kTempDir) + kTempPrefix + "XXXXXX";
        fd_.Reset(qlibc::file::MakeTemp(tmpl.c_str(), &path_));
        if (!fd_.Ok()) {
            QLIBC_ERR(QLIBC_E_OPEN);
            QLIBC_LOG(LOG_ERR, "QLIBCFileTouch [%s] failed. " QLIBC_ERR_STATE_FMT, tmpl.c_str(),
                      QLIBC_ERR_STATE_ARGS);
            return false;
        }
        return !fromWorkingCopy || CopyOver(kWorkingCopy, path_.c_str(), false);
    }
    const char *Path() const { return path_.c_str(); }

  private:
    std::string path_;
    qlibc::Fd fd_;
};

}  // namespace

Copy WorkingCopy() {
    // Every reader and writer comes here under the task lock, so the job that
    // a kill cut short clears what it left when it runs again, whether or not
    // it has anything left to write.
    RemoveLeftCopies();
    if (Trusted(kWorkingCopy)) return Copy::kReady;
    struct stat st;
    if (lstat(kTaskFile, &st) != 0 && errno == ENOENT) return Copy::kNone;
    // Rebuilt as root's own file: what was there is not kept.
    if (S_ISREG(st.st_mode) && CopyOver(kTaskFile, kWorkingCopy, false) && Trusted(kWorkingCopy))
        return Copy::kReady;
    QLIBC_LOG(LOG_ERR, "No working copy [%s] of [%s]", kWorkingCopy, kTaskFile);
    return QLIBC_FAIL_AS(QLIBC_E_OPEN, Copy::kFailed);
}

int Write(long id, const DRAV_SCHED_TASK *pTask) {
    char section[32];
    snprintf(section, sizeof(section), "%ld", id);
    Copy copy = WorkingCopy();
    if (copy == Copy::kFailed) return -1;
    bool haveWorkingCopy = copy == Copy::kReady;
    if (pTask == nullptr && !haveWorkingCopy) return 0;
    TempCopy temp;
    if (!temp.Make(haveWorkingCopy)) return -1;
    if (pTask != nullptr) {
        qlibc::SzHashPtr hash(QLIBCSzHashAlloc(4096));
        if (hash == nullptr) {
            QLIBC_LOG(LOG_ERR, "QLIBCSzHashAlloc failed." QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (DRAVSchedTaskToHash(qlibc::InOut(hash), pTask) != 0) {
            QLIBC_LOG(LOG_ERR, "Init hash from task failed. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        int rc = QLIBCFileSetSection(temp.Path(), section, nullptr, hash.get(), nullptr);
        if (rc < 0) {
            QLIBC_LOG(LOG_ERR, "Save section [%s] to [%s] failed. " QLIBC_ERR_STATE_FMT, section,
                      temp.Path(), QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (rc == 0 && QLIBCFileAddSection(temp.Path(), section, hash.get(), nullptr) < 0) {
            QLIBC_LOG(LOG_ERR, "Add section [%s] to [%s] failed. " QLIBC_ERR_STATE_FMT, section,
                      temp.Path(), QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    } else {
        int rc = QLIBCFileRemoveSection(temp.Path(), section);
        if (rc < 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCFileRemoveSection [%s] from [%s] failed." QLIBC_ERR_STATE_FMT,
                      section, temp.Path(), QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (rc == 0) return 0;
    }
    // The stored file first: the working copy never holds what is not stored.
    if (!CopyOver(temp.Path(), kTaskFile, true)) return -1;
    if (!CopyOver(temp.Path(), kWorkingCopy, Trusted(kWorkingCopy))) return -1;
    return 1;
}

}  // namespace drav::dravschedule
