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
    // Each entry by its whole name, so that no cut name removes another file.
    const auto each = [&cache](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (strstr(m.name, "navix.domain.validshare") != nullptr)
            (void)unlinkat(cache.Get(), m.name, 0);
        return false;
    };
    return qlibc::dirs::EachEntryIn(cache.Get(), each) ? 0 : -1;
}
