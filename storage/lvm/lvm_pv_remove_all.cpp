/*
 * Removes the physical volumes on internal and attached disks, groups first, in repeated passes.
 * Results of single removals are ignored because the next scan shows what is left. Success needs a
 * pass that finds nothing, so even a smooth run takes two.
 */
#include <cstring>

#include "storage/lvm/lvm_internal.h"

namespace {

// A volume that never goes away would make the passes repeat without end.
constexpr int kMaxPasses = 16;

bool OnOwnOrAttachedDisk(const char *szPvName) {
    DISK_PORT_TYPE port = DRAVExternalDiskPortCheck(szPvName);
    return port == DISK_PORT_INTERNAL || port == DISK_PORT_ESATA || port == DISK_PORT_EUNIT ||
           port == DISK_PORT_USB;
}

}  // namespace

int DRAVLvmPvRemoveAll(void) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        LVM_PV_SB_LIST *pList = nullptr;
        if (DRAVLvmPvscan() != 0 || DRAVLvmPvSbEnum(&pList) < 0) return -1;
        int taken = 0;
        for (LVM_PV_SB_LIST *p = pList; p != nullptr; p = p->next) {
            // Volumes on other ports are not counted, so they cannot keep the loop going.
            if (!OnOwnOrAttachedDisk(p->sb->pvName)) continue;
            ++taken;
            if (std::string_view(p->sb->vgPath).starts_with("/dev/vg"))
                (void)DRAVLvmRemove(p->sb->vgPath, nullptr);
            (void)DRAVLvmPvRemove(p->sb->pvName);
        }
        DRAVLvmPvSbListFree(pList);
        if (taken == 0) return 0;
    }
    QLIBC_LOG(LOG_ERR, "physical volumes still there after %d passes", kMaxPasses);
    return -1;
}
