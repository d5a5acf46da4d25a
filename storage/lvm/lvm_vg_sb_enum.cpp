#include <cstdio>
#include <cstdlib>

#include "core/cxx/text.h"
#include "storage/lvm/lvm_internal.h"

namespace {

// One line of vgs into a new record; nullptr with *pFatal false for a line
// that is skipped, with *pFatal true when memory ran out.
LVM_VG_SB *LvmVgSbLineParse(const std::string &line, bool *pFatal) {
    *pFatal = false;
    LVM_VG_SB *pSb = DRAVLvmVgSbAlloc();
    if (pSb == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc for '%s', errno=%m", line.c_str());
        *pFatal = true;
        return nullptr;
    }
    std::vector<std::string_view> t = qlibc::Fields(line, " |");
    if (t.size() < 5) {
        QLIBC_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", line.c_str());
        DRAVLvmVgSbFree(pSb);
        return nullptr;
    }
    qlibc::CopyCut(pSb->name, t[0]);
    snprintf(pSb->path, sizeof(pSb->path), "/dev/%s", pSb->name);
    qlibc::CopyCut(pSb->uuid, t[1]);
    // The unit letter behind each number ends it.
    pSb->size = strtoull(std::string(t[2]).c_str(), nullptr, 10);
    pSb->free = strtoull(std::string(t[3]).c_str(), nullptr, 10);
    pSb->extentSize = strtoull(std::string(t[4]).c_str(), nullptr, 10);
    return pSb;
}

}  // namespace

int DRAVLvmVgSbEnum(LVM_VG_SB_LIST **ppList) {
    if (ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (!DRAVLvmIsSupported()) return 0;
    drav::lvm::Args args = {
        "/sbin/vgs",   "--noheading", "-o",     "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
        "--separator", "|",           "--unit", "b"};
    std::vector<std::string> lines;
    if (!drav::lvm::ReadToolLines(args, " 2>/dev/null", &lines)) return -1;
    LVM_VG_SB_LIST *pList = nullptr;
    int count = 0;
    for (const std::string &line : lines) {
        bool fatal = false;
        LVM_VG_SB *pSb = LvmVgSbLineParse(line, &fatal);
        if (fatal) {
            DRAVLvmVgSbListFree(pList);
            return -1;
        }
        if (pSb == nullptr) continue;
        if (DRAVLvmVgSbEnumPv(pSb->path, &pSb->pvList) != 0 || pSb->pvList->nItem == 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get pv by doing '%s'",
                      drav::lvm::CommandText(
                          {"/sbin/vgs", "--noheading", "-o", "pv_name", drav::lvm::kEnd, pSb->path},
                          " 2>/dev/null")
                          .c_str());
            DRAVLvmVgSbFree(pSb);
            DRAVLvmVgSbListFree(pList);
            return -1;
        }
        // A group without logical volumes reports a line of empty fields:
        // it is still a group, with an empty volume list.
        (void)DRAVLvmVgSbEnumLv(pSb->path, &pSb->lvList);
        auto *pNode = static_cast<LVM_VG_SB_LIST *>(calloc(1, sizeof(LVM_VG_SB_LIST)));
        if (pNode == nullptr) {
            QLIBC_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
            QLIBC_ERR(QLIBC_E_NOMEM);
            DRAVLvmVgSbFree(pSb);
            continue;
        }
        pNode->sb = pSb;
        pNode->next = pList;
        pList = pNode;
        ++count;
    }
    if (count > 0) *ppList = pList;
    return count;
}
