/*
 * Turns a disk into its slot number as text and splits a stored value at blanks; failures are
 * logged under the location passed in.
 */
#include "disk/disk/disk_swap_internal.h"

namespace drav::disk {

int SwapNumberGet(const char *szDisk, std::string *pNumber, std::source_location where) {
    DISK_ID id = {};
    if (DRAVDiskPathParse(szDisk, &id) != 0) {
        qlibc::LogAt(where, LOG_ERR, "Failed to parse disk %s topology", szDisk);
        return -1;
    }
    // SAS models tell an internal disk by enclosure id 0, the others by id.cnr, so the model
    // decides which field counts.
    bool internal = QLIBCINFOSupportSas() ? id.enclosureId == 0 : id.cnr == DISK_CNR_INTERNAL;
    if (!internal) return 0;
    *pNumber = std::to_string(id.slot);
    return 1;
}

bool SwapListSplit(const char *szValue, qlibc::SzListPtr *pList, std::source_location where) {
    pList->reset(QLIBCSzListAlloc(512));
    if (*pList == nullptr || QLIBCStrSep(szValue, " ", qlibc::InOut(*pList)) < 0) {
        qlibc::LogAt(where, LOG_ERR, "Key token failed, %s", szValue);
        return false;
    }
    return true;
}

}  // namespace drav::disk
