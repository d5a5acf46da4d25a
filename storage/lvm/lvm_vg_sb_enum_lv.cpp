/*
 * Reads the logical volumes of one volume group from the output of vgs into a list of its own and
 * hands that list over in one step. Until each line has been read and stored, the caller's list is
 * untouched, so an error leaves it as it was.
 */
#include <cstdio>
#include <cstdlib>

#include "core/cxx/text.h"
#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgSbEnumLv(const char *szVgPath, LVM_LV_INFO **ppList) {
    if (szVgPath == nullptr || ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::lvm::Args args = {
        "/sbin/vgs",  "--noheading", "-o", "lv_name,lv_uuid,lv_size", "--units", "b",
        "--nosuffix", "--separator", "|",  drav::lvm::kEnd,           szVgPath};
    std::vector<std::string> lines;
    if (!drav::lvm::ReadToolLines(args, " 2>/dev/null", &lines)) return -1;
    LVM_LV_INFO *pRead = nullptr;
    for (const std::string &line : lines) {
        std::vector<std::string_view> t = qlibc::Fields(line, " |");
        if (t.size() < 3) {
            QLIBC_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", line.c_str());
            DRAVLvmLvInfoListFree(pRead);
            return -1;
        }
        LVM_LV_INFO *pInfo = DRAVLvmLvInfoAlloc();
        if (pInfo == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc lv info for '%s'", line.c_str());
            DRAVLvmLvInfoListFree(pRead);
            return -1;
        }
        qlibc::CopyCut(pInfo->name, t[0]);
        // Built from the name as stored, so the two fields agree: "lv1" in "/dev/vg1" gives
        // "/dev/vg1/lv1".
        snprintf(pInfo->path, sizeof(pInfo->path), "%s/%s", szVgPath, pInfo->name);
        qlibc::CopyCut(pInfo->uuid, t[1]);
        // The tool was asked for bytes without a suffix, so the field is a plain decimal number.
        pInfo->size = strtoull(std::string(t[2]).c_str(), nullptr, 10);
        DRAVLvmLvInfoListPush(&pRead, pInfo);
    }
    while (*ppList != nullptr) ppList = &(*ppList)->next;
    *ppList = pRead;
    return 0;
}
