/*
 * Looks a disk's number up in the swap key: 1 when it is listed, 0 when it is not, 2 when the key
 * is missing or empty. The copy under /tmp is asked first; the system information file is read at
 * most once in a process, and a value found there is copied to /tmp for later queries.
 */
#include <cstring>

#include "core/cxx/text.h"
#include "disk/disk/disk_swap_internal.h"

namespace {
// Whether the system information file may still be asked: only by the first
// query whose copy under "/tmp" cannot be read.
bool g_mayReadInfo = true;
}  // namespace

int DRAVDiskIsAssignedToSwap(const char *szDisk) {
    using namespace drav::disk;
    if (szDisk == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string number;
    int internal = SwapNumberGet(szDisk, &number);
    if (internal <= 0) return internal;
    char value[256] = {};
    bool have = QLIBCINFOGetKeyValueFromTmp(kSwapKey, value, sizeof(value)) == 0;
    if (!have && g_mayReadInfo) {
        int got = QLIBCFileGetKeyValue(kInfoFile, kSwapKey, value, sizeof(value), 0);
        g_mayReadInfo = false;
        if (got < 0) {
            QLIBC_LOG(LOG_ERR, "Error happened when trying to get key %s from %s", kSwapKey,
                      kInfoFile);
            return -1;
        }
        if (got == 0) return 2;
        have = true;
        (void)QLIBCINFOCopyKeyValueToTmp(kSwapKey);
    }
    // A readable copy uses up the fallback as well: should the copy vanish later, the answer is 2.
    g_mayReadInfo = false;
    value[qlibc::WithoutNewline(value).size()] = '\0';
    if (!have || value[0] == '\0') return 2;
    qlibc::SzListPtr list;
    if (!SwapListSplit(value, &list)) return -1;
    return QLIBCSzListFind(list.get(), number.c_str()) >= 0 ? 1 : 0;
}
