#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

int DRAVWinNavixCacheClear(void) {
    qlibc::DirPtr dir(opendir("/tmp/navix"));
    if (!dir) return -1;
    // Each entry by its whole name, so that no cut name removes another file.
    while (struct dirent *e = readdir(dir.get()))
        if (strstr(e->d_name, "navix.domain.validshare") != nullptr)
            (void)unlink((std::string("/tmp/navix/") + e->d_name).c_str());
    return 0;
}
