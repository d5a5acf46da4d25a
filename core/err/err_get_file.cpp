/*
 * Returns the recorded file pointer, null after a plain QLIBCErrSet.
 */
#include "core/qlibc.h"
#include "core/err/err_internal.h"

const char *QLIBCErrGetFile(void) {
    return qlibc::err::g_state.szFile;
}
