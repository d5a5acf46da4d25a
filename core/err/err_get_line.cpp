/*
 * Returns the recorded line, 0 after a plain QLIBCErrSet.
 */
#include "core/qlibc.h"
#include "core/err/err_internal.h"

int QLIBCErrGetLine(void) {
    return qlibc::err::g_state.line;
}
