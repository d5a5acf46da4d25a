#include <fcntl.h>
#include <sys/stat.h>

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
    // The folder as its caller names it, a link to it followed.
    const qlibc::Fd dir(open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    bool wantDirs = (flags & kWantDirs) != 0, wantFiles = (flags & kWantFiles) != 0;
    if (!wantDirs && !wantFiles) wantDirs = wantFiles = true;
    const int matchFlags = flags & ~(kWantDirs | kWantFiles);
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        // Links are followed; one that leads nowhere is neither kind.
        struct stat st;
        if (fstatat(m.dir, m.name, &st, 0) != 0) return false;
        if (!(wantDirs && S_ISDIR(st.st_mode)) && !(wantFiles && S_ISREG(st.st_mode))) return false;
        if (szPattern != nullptr && !QLIBCFileLineMatch(m.name, szPattern, matchFlags))
            return false;
        (void)QLIBCSzListPush(ppList, m.name);
        return false;
    };
    // A listing that fails part way is no list of the folder.
    if (!qlibc::dirs::EachEntryIn(dir.Get(), each)) return QLIBC_FAIL(QLIBC_E_OPEN);
    return (*ppList)->nItem;
}
