#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/owners.h"
#include "service/svcshare/svcshare_internal.h"

namespace {

constexpr int kErrNoDir = 0xA100;

}  // namespace

int DRAVServiceShareDirIsEmpty(const char *szPath) {
    if (szPath == nullptr || szPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    qlibc::DirPtr dir(opendir(szPath));
    if (!dir)
        return QLIBC_FAIL_AS(errno == ENOENT || errno == ENOTDIR ? kErrNoDir : QLIBC_E_UNICODE, 0);
    while (const struct dirent *e = readdir(dir.get()))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) return 0;
    return 1;
}
