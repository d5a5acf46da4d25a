#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "storage/storage_internal.h"

using namespace drav::storage;

namespace {

// The process's file-creation mask for the call: cleared when the caller
// gives a mode, so that the directories get exactly that mode.
class UmaskScope {
  public:
    explicit UmaskScope(bool clear) : active_(clear), old_(clear ? umask(0) : 0) {}
    ~UmaskScope() {
        if (active_) umask(old_);
    }

  private:
    bool active_;
    mode_t old_;
};

// Makes one prefix of the path a directory; 0, or -1 with the code recorded.
int MakeOne(const char *szPrefix, bool blLast, int fRemoveNonDir, int uid, int gid, mode_t mode) {
    struct stat st;
    if (stat(szPrefix, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 0;
        if (!fRemoveNonDir) {
            errno = blLast ? EEXIST : ENOTDIR;
            return QLIBC_FAIL(blLast ? kErrLastNotDir : kErrNotDir);
        }
        (void)unlink(szPrefix);
    }
    if (mkdir(szPrefix, mode) != 0) return QLIBC_FAIL(DRAV_E_MKDIR);
    if (uid != -1 || gid != -1) {
        uid_t u = uid == -1 ? geteuid() : static_cast<uid_t>(uid);
        gid_t g = gid == -1 ? getegid() : static_cast<gid_t>(gid);
        (void)chown(szPrefix, u, g);
    }
    return 0;
}

}  // namespace

int DRAVFSMkdirP(const char *szPath, const char **pszEnd, int fRemoveNonDir, int uid, int gid,
                 int mode) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(*szPath != '\0', "0 != *szPath")) return -1;
    size_t len = strlen(szPath);
    char *copy = static_cast<char *>(malloc(len + 1));
    if (copy == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    memcpy(copy, szPath, len + 1);
    UmaskScope scope(mode != -1);
    mode_t dirMode = mode == -1 ? 0777 : static_cast<mode_t>(mode);
    int result = 0;
    size_t end = len;
    // Each prefix up to a '/' after the first byte, then the whole path unless
    // it ends in '/'.
    for (size_t i = 1; i <= len; ++i) {
        if (i < len && szPath[i] != '/') continue;
        if (i == len && szPath[len - 1] == '/') break;
        copy[i] = '\0';
        bool last = i == len || strspn(szPath + i, "/") == len - i;
        int rc = MakeOne(copy, last, fRemoveNonDir, uid, gid, dirMode);
        copy[i] = szPath[i];
        if (rc != 0) {
            result = -1;
            end = i;
            break;
        }
    }
    free(copy);
    if (pszEnd != nullptr) *pszEnd = szPath + end;
    return result;
}
