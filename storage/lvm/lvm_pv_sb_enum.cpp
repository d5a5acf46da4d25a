/*
 * Lists the physical volumes by running pvs and parsing each line into a record. The count is
 * returned, and *ppList is set only on success; the caller frees the list with
 * DRAVLvmPvSbListFree. Pushing at the head reverses the tool's order.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmPvSbEnum(LVM_PV_SB_LIST **ppList) {
    if (ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::lvm::Args args = {
        "/sbin/pvs", "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"};
    std::vector<std::string> lines;
    if (!drav::lvm::ReadToolLines(args, " 2>/dev/null", &lines)) return -1;
    LVM_PV_SB_LIST *pList = nullptr;
    int count = 0;
    for (const std::string &line : lines) {
        auto *pSb = static_cast<LVM_PV_SB *>(calloc(1, sizeof(LVM_PV_SB)));
        if (pSb == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to calloc, errno=%m");
            DRAVLvmPvSbListFree(pList);
            return -1;
        }
        (void)DRAVLvmPvParseLine(line.c_str(), pSb);
        if (DRAVLvmPvSbListPush(&pList, pSb) == nullptr) {
            // A failed push has not taken the record, so it is freed apart from the list.
            free(pSb);
            DRAVLvmPvSbListFree(pList);
            return -1;
        }
        ++count;
    }
    *ppList = pList;
    return count;
}
