#include "disk/eunit/eunit_internal.h"

int DRAVEBoxDiskUnitNameGet(const char *szDisk, char *szBuf, int cbBuf) {
    if (szDisk == nullptr || szBuf == nullptr || !DRAVEBoxIsSupported()) return -1;
    EBOX_HOST_INFO *list = nullptr;
    int units = DRAVEBoxHostInfoEnum(&list);
    // Without units the list holds loose chips, which place no disk in a unit.
    int at = units > 0 ? drav::eunit::EBoxDiskUnitNameFind(szDisk, szBuf, cbBuf, list) : -1;
    DRAVEBoxHostInfoFree(list);
    return at;
}
