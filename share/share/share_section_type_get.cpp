#include <strings.h>

#include "share/share/share_internal.h"

bool drav::share::IsReservedSection(const char *szName) {
    for (const char *reserved : {"global", "home", "printers"})
        if (strcasecmp(szName, reserved) == 0) return true;
    return false;
}

int ShareSectionTypeGet(const char *szName) {
    if (szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return drav::share::IsReservedSection(szName) ? 1 : 0;
}
