/*
 * Hands out the fixed table of system patch file names as one flat block of equal, zero-padded
 * fields.
 */
#include <cstring>

#include "updater/staging/staging.h"

namespace {

// Ten names in fields of 64 bytes, as the callers' buffers take them.
const char kNames[UPDT_SYSTEM_PATCH_FILES][UPDT_SYSTEM_PATCH_NAME] = {
    "zImage",
    "rd.gz",
    "grub_cksum.drav",
    "updater",
    "VERSION",
    "bios.ROM",
    "afulnx_26_64",
    "amifldrv_mod64_2_6_32.o",
    "amifldrv_mod64_3_2_11.o",
    "amifldrv_mod64.o",
};

}  // namespace

int DRAVSystemPatchFileGet(char *pBuf, int cbBuf, int *pCount) {
    if (pBuf == nullptr || pCount == nullptr) {
        UPDT_LOG("parameter cannot be NULL");
        return -1;
    }
    // A negative size counts as zero; cast directly, it would turn huge and let the whole table be
    // copied.
    size_t n = cbBuf < 0 ? 0 : static_cast<size_t>(cbBuf);
    memcpy(pBuf, kNames, n < sizeof(kNames) ? n : sizeof(kNames));
    *pCount = UPDT_SYSTEM_PATCH_FILES;
    return 0;
}
