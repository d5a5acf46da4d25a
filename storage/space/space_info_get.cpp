#include "storage/space/space_internal.h"

int DRAVSpaceInfoGet(const char *szPath, SPACE_INFO **ppList) {
    SPACE_FILTER filter = {};
    filter.szPath = szPath;
    // The enumeration takes a virtual-layer device for the space under it.
    int count = szPath != nullptr ? DRAVSpaceInfoEnum(&filter, ppList) : -1;
    if (count < 0) {
        QLIBC_LOG(LOG_DEBUG, "Failed to FILTER space info: %s", szPath ? szPath : "(null)");
        if (szPath == nullptr) QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    return count > 0 ? 1 : 0;
}
