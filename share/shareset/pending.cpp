// Not built yet: each definition gives way to the module that implements it.
#include "core/cxx/log.h"
#include "core/qlibc.h"
#include "drav_share.h"

int DRAVShareSet(const char *, DRAVSHARE *, DRAV_COPY_OPTION *) {
    return QLIBC_FAIL(0x8000);
}
int ShareVolumeWritableCheck(const char *) {
    return QLIBC_FAIL(0x8000);
}
int ShareCheckAndSetWriteBio(const char *) {
    return QLIBC_FAIL(0x8000);
}
int ShareAccessSuspend(DRAV_SHARE_DB *, DRAVSHARE *, const char *) {
    return QLIBC_FAIL(0x8000);
}
int ShareStatusWordGet(unsigned int, char *, int) {
    return QLIBC_FAIL(0x8000);
}
int ShareStatusIsPlain(unsigned int) {
    return QLIBC_FAIL(0x8000);
}
int ShareStatusIsLocked(unsigned int) {
    return QLIBC_FAIL(0x8000);
}
