/*
 * Tells reserved section names, type 1, from share names, type 0.
 */
#include <strings.h>

#include <cstring>
#include <string_view>

#include "share/share/share_internal.h"

// szName must not be null, as strlen reads it at once; ShareSectionTypeGet checks that first.
bool drav::share::IsReservedSection(const char *szName) {
    static constexpr std::string_view kReserved[] = {"global", "home", "printers"};
    // Names of another length differ: most names are asked here.
    const size_t n = strlen(szName);
    // data() serves as a C string because each view covers a whole literal.
    for (std::string_view reserved : kReserved)
        if (reserved.size() == n && strcasecmp(szName, reserved.data()) == 0) return true;
    return false;
}

int ShareSectionTypeGet(const char *szName) {
    if (szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return drav::share::IsReservedSection(szName) ? 1 : 0;
}
