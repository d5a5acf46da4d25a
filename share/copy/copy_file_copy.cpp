/*
 * Copies one file by path and then, only if that succeeded and the caller passed options, takes up
 * to two further steps: clearing the source's archive bit and enforcing ACL inheritance on the
 * destination. A failure in either step leaves the result at 0.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "share/copy/copy_internal.h"

int DRAVCopyFileCopy(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt) {
    if (szSrc == nullptr || szDst == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    drav::copy::CopyJob job{drav::copy::OptionsOf(pOpt), pOpt != nullptr};
    int result;
    {
        // The umask belongs to the whole process, so this scope ends, and restores it, before the
        // later steps run.
        drav::copy::UmaskCleared cleared;
        result = drav::copy::CopyFile(job, drav::copy::PathAt(szSrc), drav::copy::PathAt(szDst),
                                      drav::copy::kUnknownFs, drav::copy::kUnknownFs, 1);
    }
    if (result != 0 || pOpt == nullptr) return result;
    if (pOpt->clearArchiveBit == 1) (void)DRAVBackupCleanFileArchiveBit(szSrc);
    if (pOpt->enforceInherit == 1) {
        // The copy reached again without a link, and only a regular file.
        const qlibc::Fd fd(qlibc::dirs::OpenFile(szDst, O_RDONLY | O_NONBLOCK));
        struct stat st;
        if (!fd.Ok() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !drav::copy::RunAclTool({fd.Get()}, {drav::copy::kAclTool, "-enforce-inherit"}))
            QLIBC_LOG(LOG_ERR, "Failed to enforce ACL inheritance into [%s]", szDst);
    }
    return result;
}
