#include <fcntl.h>

#include <cerrno>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "service/svcshare/svcshare_internal.h"

int DRAVServiceShareDirIsEmpty(const char *szPath) {
    if (szPath == nullptr || szPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // Under a share: no link on the path is followed.
    qlibc::Fd dir(szPath[0] == '/' ? qlibc::dirs::OpenPath(szPath)
                                   : qlibc::dirs::OpenBelow(AT_FDCWD, szPath));
    if (!dir.Ok())
        return QLIBC_FAIL_AS(errno == ENOENT || errno == ENOTDIR ? drav::service::kErrNoDir
                                                                 : drav::service::kErrDirUnreadable,
                             0);
    bool any = false;
    const auto each = [&any](const qlibc::dirs::Met &, qlibc::dirs::FirstError *) {
        any = true;
        return true;
    };
    // A listing that failed part way tells nothing of what it did not read.
    if (!qlibc::dirs::EachEntryIn(dir.Get(), each))
        return QLIBC_FAIL_AS(drav::service::kErrDirUnreadable, 0);
    return any ? 0 : 1;
}
