/*
 * Gathers the device lists of a unit's chips into the caller's buffer. A chip that has no
 * DiskPathGet slot or fails ends the call with 0, and the buffer stays untouched until the whole
 * text is known to fit.
 */
#include <string>

#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitDiskPathGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf >= 128, "((void *)0) != szBuf && 128 <= cbBuf"))
        return 0;
    if (pHandle == nullptr || pHandle->next == nullptr) return 0;
    // The chips' lists joined with ",", the form of one chip's list.
    std::string all;
    for (EBOX_HANDLE *chip = pHandle->next; chip != nullptr; chip = chip->next) {
        char list[128];
        if (chip->ops.DiskPathGet == nullptr || !chip->ops.DiskPathGet(chip, list, sizeof(list))) {
            QLIBC_LOG(LOG_ERR, "Failed to get disk path of Host %u",
                      static_cast<unsigned>(chip->host));
            return 0;
        }
        if (!all.empty()) all += ',';
        all += list;
    }
    // The extra 1 is for the closing zero: 127 characters fit into 128 bytes, 128 do not.
    if (all.size() + 1 > static_cast<size_t>(cbBuf)) return QLIBC_FAIL_AS(QLIBC_E_BUFFER, 0);
    all.copy(szBuf, all.size());
    szBuf[all.size()] = '\0';
    return 1;
}
