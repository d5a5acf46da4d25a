#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"

namespace {

constexpr int kWantDirs = 0x40;
constexpr int kWantFiles = 0x80;

}  // namespace

int QLIBCFileEnumDir(const char *szDir, const char *szPattern, QLIBSZLIST **ppList, int flags) {
    if (!QLIBC_CHECK_ARG(nullptr != szDir, "((void *)0) != szDir") ||
        !QLIBC_CHECK_ARG(nullptr != ppList && nullptr != *ppList,
                         "((void *)0) != ppList && ((void *)0) != *ppList") ||
        !QLIBC_CHECK_ARG(0 <= flags, "0 <= flags"))
        return -1;
    // By its path, as opendir takes it: the C callers name the system's folders.
    const qlibc::Fd dir(open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    bool wantDirs = (flags & kWantDirs) != 0, wantFiles = (flags & kWantFiles) != 0;
    if (!wantDirs && !wantFiles) wantDirs = wantFiles = true;
    int matchFlags = flags & ~(kWantDirs | kWantFiles);
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        char szPath[4096];
        if (snprintf(szPath, sizeof(szPath), "%s/%s", szDir, m.name) >= (int)sizeof(szPath))
            return false;
        // Links are followed; one that leads nowhere is neither kind.
        struct stat st;
        if (stat(szPath, &st) != 0) return false;
        if (!(wantDirs && S_ISDIR(st.st_mode)) && !(wantFiles && S_ISREG(st.st_mode))) return false;
        if (szPattern != nullptr && !QLIBCFileLineMatch(m.name, szPattern, matchFlags))
            return false;
        (void)QLIBCSzListPush(ppList, m.name);
        return false;
    };
    // A listing that failed part way is no list of the folder.
    if (!qlibc::dirs::EachEntryIn(dir.Get(), each)) return QLIBC_FAIL(QLIBC_E_READ);
    return (*ppList)->nItem;
}
