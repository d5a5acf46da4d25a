// Not built yet: each definition gives way to the module that implements it.
#include "core/cxx/log.h"
#include "core/qlibc.h"
#include "drav_service.h"
#include "drav_storage.h"

// The definitions below ignore their arguments and fail with 0x8000, so a caller takes its error
// path and no out buffer is written. The signatures match those of the implementing modules, so
// the two cannot be linked together.
int DRAVServiceShareCreate(const char *) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceVolumeSet(DRAV_SERVICE_INFO *, const char *) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceShareRemove(DRAV_SERVICE_INFO *) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceSet(SERV_SHARE_ID, const char *) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceVolumeChange(DRAV_SERVICE_INFO *, const char *) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceNewVolumeDecide(DRAV_SERVICE_INFO *, char *, int) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceNewVolumeDecideFromList(DRAVVOLINFOLIST *, DRAV_SERVICE_INFO *, char *, int) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceDataSearch(DRAVVOLINFOLIST *, DRAV_SERVICE_INFO *, char *, int) {
    return QLIBC_FAIL(0x8000);
}
int DRAVServiceVolumeGetByShare(const char *, char *, int) {
    return QLIBC_FAIL(0x8000);
}
// In the implementing module -1 is an ordinary answer, for an id outside 0 to 6.
int DRAVFSTypeMaskMatch(int, int) {
    return QLIBC_FAIL(0x8000);
}
