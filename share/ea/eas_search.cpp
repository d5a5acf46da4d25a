#include <cstring>

#include "share/ea/eas_internal.h"

int DRAVEASSearch(DRAV_EA_STREAM *pStream, const char *szName) {
    if (pStream == nullptr || szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // From the last entry: of duplicate names (a foreign file) the last one counts.
    for (int i = pStream->header.numAttrs - 1; i >= 0; --i) {
        const char *szEntry = pStream->pEntries[i].szName;
        if (szEntry != nullptr && strcmp(szEntry, szName) == 0) return i;
    }
    return QLIBC_FAIL(QLIBC_E_NOTFOUND);
}
