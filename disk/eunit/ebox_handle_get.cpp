/*
 * Builds the handle of one chip from the info entries in its host directory, which choose the chip
 * family and the functions in its slots.
 */
#include <cstring>

#include "disk/eunit/eunit_internal.h"

int DRAVEBoxHandleGet(const char *szDir, EBOX_HANDLE *pHandle, int host) {
    using namespace drav::eunit;
    if (pHandle == nullptr || szDir == nullptr || !EBoxHostDirIsPortMultiplier(szDir)) return 0;
    // Cleared first, so a slot that is not filled stays null and callers can test for it.
    memset(pHandle, 0, sizeof(*pHandle));
    char deviceId[32], emid[32], unique[32];
    if (!DirInfoKeyGet(szDir, "deviceid", deviceId, sizeof(deviceId)) || deviceId[0] == '\0' ||
        !DirInfoKeyGet(szDir, "EMID", emid, sizeof(emid)) || emid[0] == '\0' ||
        !DirInfoKeyGet(szDir, "Unique", unique, sizeof(unique)) || unique[0] == '\0')
        return 0;
    std::optional<ChipFamily> family = ChipFamilyOf(deviceId);
    if (!family) return 0;
    ChipSlotsFill(&pHandle->ops, *family, unique, strcmp(emid, "0") == 0);
    return HandleCommonSet(pHandle, szDir, host) ? 1 : 0;
}
