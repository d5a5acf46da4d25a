/*
 * Answers 1 only for a security value of exactly "ads"; a failed read gives 0.
 */
#include <cstring>

#include "service/win/win_internal.h"

int DRAVWinSecurityIsADS(void) {
    char szValue[256] = {};
    if (QLIBCFileGetKeyValue(drav::win::kSmbConf, "security", szValue, sizeof(szValue), 0) <= 0)
        return 0;
    return strcmp(szValue, "ads") == 0 ? 1 : 0;
}
