// Not built yet: each definition gives way to the module that implements it.
#include "core/cxx/log.h"
#include "core/qlibc.h"
#include "drav_share.h"

int DRAVShareEncryptionAction(int, DRAV_SHARE_ENC_ACTION_ARG *) {
    return QLIBC_FAIL(0x8000);
}
int DRAVShareEncryptionPathGet(DRAV_SHARE_ENC_ACTION_ARG *) {
    return QLIBC_FAIL(0x8000);
}
int KeyVerify(DRAV_SHARE_ENC_ACTION_ARG *) {
    return QLIBC_FAIL(0x8000);
}
