#include <unistd.h>

#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/lock.h"
#include "disk/disk/disk_swap_internal.h"

namespace {

using namespace drav::disk;

// The change itself, under the system information file's lock.
int AssignLocked(const std::string &number, int op) {
    char value[256] = {};
    if (QLIBCFileGetKeyValue(kInfoFile, kSwapKey, value, sizeof(value), 0) < 0) {
        QLIBC_LOG(LOG_ERR, "Error happened when trying to get key %s from %s", kSwapKey, kInfoFile);
        return -1;
    }
    qlibc::SzListPtr list(QLIBCSzListAlloc(512));
    if (value[0] != '\0' && !SwapListSplit(value, &list)) return -1;
    if (list == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    int at = QLIBCSzListFind(list.get(), number.c_str());
    if (op == DISK_SWAP_ADD && at < 0) {
        if (QLIBCSzListPush(qlibc::InOut(list), number.c_str()) < 0) return -1;
    } else if (op == DISK_SWAP_REMOVE && at >= 0) {
        (void)QLIBCSzListRemove(list.get(), at);
    }
    std::string rebuilt;
    for (int i = 0; i < list->nItem; ++i) {
        const char *item = QLIBCSzListGet(list.get(), i);
        if (item == nullptr || item[0] == '\0') continue;
        if (rebuilt.size() + strlen(item) + 1 >= sizeof(value)) break;
        rebuilt += item;
        rebuilt += ' ';
    }
    if (rebuilt.empty()) {
        (void)QLIBCFileRemoveKey(kInfoFile, kSwapKey);
        // The copy goes with the key: a stale one would still name the disks.
        // Only root's own copy goes; what an account left at its name is not
        // a copy, and stays its own.
        (void)qlibc::dirs::RemoveRootFile(std::string("/tmp/") + kSwapKey);
        return 0;
    } else {
        rebuilt.pop_back();
        if (QLIBCFileSetKeyValue(kInfoFile, kSwapKey, rebuilt.c_str(), "%s=\"%s\"\n") < 0) {
            QLIBC_LOG(LOG_ERR, "Error happened when trying to set key %s in %s", kSwapKey,
                      kInfoFile);
            return -1;
        }
    }
    (void)QLIBCINFOCopyKeyValueToTmp(kSwapKey);
    return 0;
}

}  // namespace

int DRAVDiskAssignToSwap(const char *szDisk, int op) {
    if (szDisk == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string number;
    if (SwapNumberGet(szDisk, &number) != 1) return -1;
    // Held across read, rewrite and copy, as every writer of the file holds
    // it: a key set meanwhile by another program is not lost.
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) return -1;
    return AssignLocked(number, op);
}
