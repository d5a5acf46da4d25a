#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

int DRAVWinNavixCacheClear(void) {
    // The cache lies in /tmp: its entries are removed only in root's own
    // folder, through the descriptor the walk opened, never by a path that
    // an account could aim elsewhere.
    const qlibc::Fd cache(qlibc::dirs::OpenRootDir("/tmp/navix"));
    if (!cache.Ok()) return -1;
    qlibc::DirPtr dir(qlibc::dirs::ListingOf(cache.Get()));
    if (!dir) return -1;
    // Each entry by its whole name, so that no cut name removes another file.
    while (struct dirent *e = readdir(dir.get()))
        if (strstr(e->d_name, "navix.domain.validshare") != nullptr)
            (void)unlinkat(cache.Get(), e->d_name, 0);
    return 0;
}
