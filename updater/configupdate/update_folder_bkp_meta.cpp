#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "drav_share.h"
#include "updater/configupdate/steps_internal.h"

namespace {

constexpr const char kMark[] = ".MetaUpdate";

// Creates the empty mark in the folder below the destination and opens it to
// everyone, never through a symbolic link: false after its log lines.
bool Mark(int destFd, const std::string &relPath, const std::string &shown) {
    // The folder walked below the destination without following a link, then
    // the mark made in it, never through a link at its name.
    const qlibc::Fd dir(qlibc::dirs::OpenBelow(destFd, relPath));
    qlibc::Fd fd;
    if (dir.Ok())
        fd.Reset(openat(dir.Get(), kMark, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0644));
    if (!fd.Ok()) {
        const int err = errno;
        UPDT_LIB_LOG("Fail to invoke QLIBCFileTouch() (%s) (%d)(%s)", shown.c_str(), err,
                     strerror(err));
        return false;
    }
    struct stat st = {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || fchmod(fd.Get(), 0777) != 0) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        UPDT_LIB_LOG("Fail to invoke chmod() (%s) (%d)(%s)", shown.c_str(), err, strerror(err));
        return false;
    }
    return true;
}

// One archived folder of a destination's database: marked when it lies in a
// folder of its volume.
void MarkRow(int destFd, const std::string &dest, const unsigned char *text) {
    if (text == nullptr) {
        UPDT_LIB_LOG("Invalid parameter");
        UPDT_LIB_LOG("Fail to mark folder base backup");
        return;
    }
    const char *path = reinterpret_cast<const char *>(text);
    char vol[1024] = {0};
    if (DRAVShareVolPathGet(path, vol, sizeof vol) != 0) {
        UPDT_LIB_LOG("Fail to invoke DRAVShareNamePathGet()");
        UPDT_LIB_LOG("Fail to mark folder base backup");
        return;
    }
    const size_t volLen = strlen(vol);
    if (strlen(path) <= volLen) return;
    const std::string rel = path + volLen + 1;
    if (rel.find('/') == std::string::npos) return;
    const std::string shown = dest + "/" + rel + "/" + kMark;
    // Relative, without an empty or ".." component: a folder inside the destination.
    if (!qlibc::names::PartsArePlain(rel, {.dot = true})) {
        UPDT_LIB_LOG("Invalid archive folder (%s)", shown.c_str());
        return;
    }
    if (!Mark(destFd, rel, shown)) UPDT_LIB_LOG("Fail to mark folder base backup");
}

// The folders a destination's archive database names.
void MarkDestination(int destFd, const std::string &dest) {
    const std::string dbPath = dest + "/@app/_Drav_NetShareArchive.db";
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    bool failed = false;
    // Read only: the step never writes the backup's database.
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        UPDT_LIB_LOG("Fail to open backup database (%s)", dbPath.c_str());
        failed = true;
    } else if (sqlite3_prepare_v2(db, "select * from share_archive_tb;", -1, &stmt, nullptr) !=
               SQLITE_OK) {
        UPDT_LIB_LOG("Fail to query archive database");
        failed = true;
    } else {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            MarkRow(destFd, dest, sqlite3_column_text(stmt, 0));
        if (rc != SQLITE_DONE) UPDT_LIB_LOG("sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db));
    }
    (void)sqlite3_finalize(stmt);
    (void)sqlite3_close(db);
    if (failed) UPDT_LIB_LOG("Fail to check folder base backup");
}

// The folder name of the share open as shareFd ("." for the share itself),
// marked when it is a backup destination.
void MarkIfDestination(int shareFd, const char *szName, const std::string &dest) {
    if (QLIBCFileIsRegular((dest + "/dravbkpinfo.db").c_str()) != 1 ||
        QLIBCFileIsRegular((dest + "/@app/_Drav_NetShareArchive.db").c_str()) != 1)
        return;
    qlibc::Fd destFd(openat(shareFd, szName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!destFd.Ok()) {
        UPDT_LIB_LOG("Fail to open folder (%s) (%m)", dest.c_str());
        return;
    }
    MarkDestination(destFd.Get(), dest);
}

void MarkShare(const char *szShare) {
    char path[1024] = {0};
    if (DRAVSharePathGet(szShare, path, sizeof path) != 0) {
        UPDT_LIB_LOG("Fail to get share path (%s)", szShare);
        return;
    }
    qlibc::Fd share(qlibc::dirs::OpenPath(path));
    if (!share.Ok()) {
        UPDT_LIB_LOG("Fail to open folder (%s) (%m)", path);
        return;
    }
    // The share itself, then each folder in it (".." is outside the share).
    MarkIfDestination(share.Get(), ".", std::string(path) + "/.");
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (m.type == DT_DIR) MarkIfDestination(m.dir, m.name, std::string(path) + "/" + m.name);
        return false;
    };
    if (!qlibc::dirs::EachEntryIn(share.Get(), each))
        UPDT_LIB_LOG("Fail to open folder (%s) (%m)", path);
}

}  // namespace

int UpdateFolderBkpMeta(void) {
    qlibc::SzListPtr shares(QLIBCSzListAlloc(1024));
    if (shares == nullptr) {
        UPDT_LIB_LOG("Out of memory");
        return -1;
    }
    if (DRAVShareEnum(qlibc::InOut(shares), 0x207) < 0) {
        UPDT_LIB_LOG("Fail to enum share folder");
        return -1;
    }
    for (int i = 0; i < shares->nItem; ++i) {
        const char *name = QLIBCSzListGet(shares.get(), i);
        if (name != nullptr) MarkShare(name);
    }
    return 0;
}
