#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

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
    qlibc::DirPtr dir(opendir(szDir));
    if (!dir) return QLIBC_FAIL(QLIBC_E_OPEN);
    bool wantDirs = (flags & kWantDirs) != 0, wantFiles = (flags & kWantFiles) != 0;
    if (!wantDirs && !wantFiles) wantDirs = wantFiles = true;
    int matchFlags = flags & ~(kWantDirs | kWantFiles);
    while (struct dirent *e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char szPath[4096];
        if (snprintf(szPath, sizeof(szPath), "%s/%s", szDir, e->d_name) >= (int)sizeof(szPath))
            continue;
        // Links are followed; one that leads nowhere is neither kind.
        struct stat st;
        if (stat(szPath, &st) != 0) continue;
        if (!(wantDirs && S_ISDIR(st.st_mode)) && !(wantFiles && S_ISREG(st.st_mode))) continue;
        if (szPattern != nullptr && !QLIBCFileLineMatch(e->d_name, szPattern, matchFlags)) continue;
        (void)QLIBCSzListPush(ppList, e->d_name);
    }
    return (*ppList)->nItem;
}
