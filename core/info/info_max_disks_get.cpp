/*
 * Reads "maxdisks" from the defaults file as a decimal number. A failed or empty read, text
 * without a leading number and a value outside 0 to INT_MAX all give 0.
 */
#include <climits>
#include <cstdlib>

#include "core/info/info_internal.h"

int QLIBCINFOMaxDisksGet(void) {
    char szValue[32] = {};
    if (QLIBCFileGetKeyValue(qlibc::info::kDefaultsFile, "maxdisks", szValue, sizeof(szValue), 0) <=
        0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBCFileGetKeyValue(%s,%s)", qlibc::info::kDefaultsFile,
                  "maxdisks");
        return 0;
    }
    long n = strtol(szValue, nullptr, 10);
    return n < 0 || n > INT_MAX ? 0 : static_cast<int>(n);
}
