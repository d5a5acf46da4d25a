/*
 * Returns the last recorded code; reading it leaves the state unchanged.
 */
#include "core/qlibc.h"
#include "core/err/err_internal.h"

int QLIBCErrGet(void) {
    return qlibc::err::g_state.code;
}
