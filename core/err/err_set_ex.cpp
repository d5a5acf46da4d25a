/*
 * Keeps the szFile pointer itself, so that string must outlive the state.
 */
#include "core/qlibc.h"
#include "core/err/err_internal.h"

void QLIBCErrSetEx(int code, const char *szFile, int line) {
    qlibc::err::g_state = {code, szFile, line};
}
