#include <strings.h>

#include "core/info/info_internal.h"

int QLIBCINFODefaultIsYes(const char *szKey) {
    if (szKey == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // Five bytes: "yes" in any case fits, anything longer fails to and counts as no.
    char szValue[5] = {};
    if (QLIBCFileGetKeyValue(qlibc::info::kDefaultsFile, szKey, szValue, sizeof(szValue), 0) <= 0)
        return 0;
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
