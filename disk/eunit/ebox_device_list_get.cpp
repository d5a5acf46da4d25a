/*
 * Tells whether the chip lists a disk device; a missing entry and an empty one both give 0.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBoxDeviceListGet(EBOX_HANDLE *pHandle) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    char list[128];
    return drav::eunit::InfoKeyGet(pHandle->infoPath, "drav_device_list", list, sizeof(list)) &&
                   list[0] != '\0'
               ? 1
               : 0;
}
