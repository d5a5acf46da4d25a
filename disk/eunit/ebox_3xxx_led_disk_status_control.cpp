/*
 * Switches one disk's status LED: mode 4 sets the disk's bit in the output word and mode 3 clears
 * it. The index counts from 0 and must be below what MaxDiskGet reports.
 */
#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxLedDiskStatusControl(EBOX_HANDLE *pHandle, int mode, unsigned index) {
    using namespace drav::eunit;
    return Control3xxx(
        pHandle,
        [&] {
            if (pHandle->ops.MaxDiskGet == nullptr) {
                QLIBC_LOG(LOG_ERR, "MaxDiskGet is not implemented");
                return false;
            }
            int n = pHandle->ops.MaxDiskGet(pHandle);
            if (n == 0 || index >= static_cast<unsigned>(n)) return false;
            if (mode == 3 || mode == 4) return true;
            QLIBC_LOG(LOG_ERR, "Unsupport disk status led control");
            return false;
        },
        [&] {
            // Index 2 gives bit 0x4.
            unsigned bit = 1u << index;
            return Rebuild3xxxAndWrite(pHandle, bit, mode == 4 ? bit : 0);
        });
}
