// Not built yet: each definition gives way to the module that implements it.
#include "core/cxx/log.h"
#include "core/qlibc.h"
#include "drav_share.h"

int DRAVShareRecycleStatusSet(const char *, int) {
    return QLIBC_FAIL(0x8000);
}
int DRAVShareRecycleAdminOnlySet(const char *, int) {
    return QLIBC_FAIL(0x8000);
}
int HomeShareRecycleStatusSet(int) {
    return QLIBC_FAIL(0x8000);
}
int DRAVShareRecycleConfUpgrade(void) {
    return QLIBC_FAIL(0x8000);
}
