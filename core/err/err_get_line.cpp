#include "core/qlibc.h"
#include "err_internal.h"

int QLIBCErrGetLine(void) {
    return qlibc::err::g_state.line;
}
