/*
 * Stores the DNS mode, exactly "static" or "auto" in lower case, and then runs the DNS update.
 */
#include <cstring>

#include "core/cxx/log.h"
#include "drav_service.h"

int DRAVNetDNSModeSet(const char *szMode) {
    if (!QLIBC_CHECK_ARG(nullptr != szMode, "((void *)0) != szMode")) return -1;
    if (strcmp(szMode, "static") != 0 && strcmp(szMode, "auto") != 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (QLIBCINFOSetKeyValue("dns_mode", szMode) != 0) return -1;
    return DRAVNetDNSUpdate() == 0 ? 0 : -1;
}
