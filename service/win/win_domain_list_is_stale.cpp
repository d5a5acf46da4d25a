/*
 * Tells by its modification time whether a list file needs a refresh; one that cannot be read
 * counts as stale.
 */
#include <sys/stat.h>

#include "core/platform/machine.h"
#include "service/win/win_internal.h"

int DRAVWinDomainListIsStale(const char *szPath) {
    struct stat st;
    if (szPath == nullptr || stat(szPath, &st) != 0 || st.st_nlink == 0) return 1;
    long long age = static_cast<long long>(qlibc::platform::Machine().now()) - st.st_mtime;
    // 300 seconds is still fresh, 301 is stale, and so is a time ahead of the clock.
    return age > 300 || age < 0 ? 1 : 0;
}
