#include <strings.h>

#include "core/cxx/info.h"
#include "core/info/info_internal.h"

namespace {

bool IsYesIn(const char *szFile, const char *szKey) {
    // Five bytes: "yes" in any case fits, anything longer fails to and counts as no.
    char szValue[5] = {};
    if (QLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), 0) <= 0) return false;
    return strcasecmp(szValue, "yes") == 0;
}

}  // namespace

int QLIBCINFODefaultIsYes(const char *szKey) {
    if (szKey == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    return IsYesIn(qlibc::info::kDefaultsFile, szKey) ? 1 : 0;
}

namespace qlibc::info {

bool LiveIsYes(const char *szKey) {
    if (szKey == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    return IsYesIn(kInfoFile, szKey);
}

}  // namespace qlibc::info
