#include "core/cxx/sem.h"
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxSemGet(EBOX_HANDLE *pHandle, int *pSemid) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(pSemid != nullptr, "((void *)0) != pSemid")) return 0;
    // One set per SCSI host; another program may have made it and hold it now.
    int id = qlibc::sem::Open(static_cast<key_t>(0x10953726 + pHandle->host), 1);
    if (id < 0) return 0;
    *pSemid = id;
    return 1;
}
