#include <cstring>

#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBUnPack(const void *pValue, DRAVSHARE **ppShare) {
    if (pValue == nullptr || ppShare == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The value's own length word says how long it is.
    uint32_t cbValue;
    memcpy(&cbValue, static_cast<const char *>(pValue) + 44, sizeof(cbValue));
    if (cbValue > 0x7fffffff) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    return drav::sharedb::Unpack(pValue, static_cast<int>(cbValue), ppShare);
}
