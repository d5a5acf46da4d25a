/*
 * A file-tree walk callback that stops at the first entry whose own name exceeds kNameMax bytes,
 * logging its path.
 */
#include <cstring>

#include "drav/share_services.h"
#include "share/shareset/shareset_internal.h"

namespace {

constexpr unsigned long kEventLongDirName = 0x11800d14;
constexpr unsigned long kEventLongFileName = 0x11800d15;

}  // namespace

int ShareEncryptNameCheck(const char *szPath, const struct stat *, int flag, struct FTW *pFtw) {
    if (szPath == nullptr || pFtw == nullptr) return FTW_STOP;
    // Only the last component counts: in "/volume1/a/bc" base is 11, so the length is 2.
    if (strlen(szPath + pFtw->base) <= static_cast<size_t>(drav::shareset::kNameMax))
        return FTW_CONTINUE;
    const bool dir = flag == FTW_D || flag == FTW_DP || flag == FTW_DNR;
    (void)drav::services::ForShares().logSet1(1, 3, dir ? kEventLongDirName : kEventLongFileName,
                                              szPath, "", "", "");
    QLIBC_ERR(DRAV_E_EA_NAMELEN);
    return FTW_STOP;
}
