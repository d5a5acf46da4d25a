#include "core/qlibc.h"
#include "err_internal.h"

int QLIBCErrGet(void) {
    return qlibc::err::g_state.code;
}
