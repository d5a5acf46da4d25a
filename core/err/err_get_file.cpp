#include "core/qlibc.h"
#include "err_internal.h"

const char *QLIBCErrGetFile(void) {
    return qlibc::err::g_state.szFile;
}
