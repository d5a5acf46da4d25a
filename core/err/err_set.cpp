/*
 * Replaces the whole state, so no earlier file or line lingers.
 */
#include "core/qlibc.h"
#include "core/err/err_internal.h"

void QLIBCErrSet(int code) {
    qlibc::err::g_state = {code, nullptr, 0};
}
