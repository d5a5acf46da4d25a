#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/owners.h"
#include "service/svcshare/svcshare_internal.h"

int DRAVServiceShareDirIsEmpty(const char *szPath) {
    if (szPath == nullptr || szPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    qlibc::DirPtr dir(opendir(szPath));
    if (!dir)
        return QLIBC_FAIL_AS(errno == ENOENT || errno == ENOTDIR ? drav::service::kErrNoDir
                                                                 : drav::service::kErrDirUnreadable,
                             0);
    while (const struct dirent *e = readdir(dir.get()))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) return 0;
    return 1;
}
