/*
 * Reads the chip's "error_handle" entry into *pInError; the return value tells only whether a
 * usable answer was found.
 */
#include <cstring>

#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHostInfoErrorProcessGet(EBOX_HANDLE *pHandle, int *pInError) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(pInError != nullptr, "((void *)0) != pInError")) return 0;
    *pInError = 0;
    char value[256];
    if (!drav::eunit::InfoKeyGet(pHandle->infoPath, "error_handle", value, sizeof(value))) return 0;
    // Only the beginning is compared, so text after "no" or "yes" does not matter.
    if (std::string_view(value).starts_with("no")) return 1;
    if (std::string_view(value).starts_with("yes")) {
        *pInError = 1;
        return 1;
    }
    QLIBC_LOG(LOG_ERR, "value of [%s] is [%s]. Not right", "error_handle", value);
    return 0;
}
