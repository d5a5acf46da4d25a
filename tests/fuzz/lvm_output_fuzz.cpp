// What the LVM tools print, any text (stand-ins of vgs, pvs and lvs print the
// input): the group, volume and PV lists and the look-ups read from it, and
// each line as a PV line.
#include <cstdlib>
#include <string>

#include "core/qlibc.h"
#include "drav_lvm.h"
#include "fuzz_input.h"

namespace {
constexpr char kOutput[] = "/tmp/fuzz.out";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (const char *tool : {"/sbin/vgs", "/sbin/pvs", "/sbin/lvs"})
        if (!fuzz::InstallPrinter(tool, kOutput)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput(kOutput, data, size)) return 0;
    LVM_VG_SB_LIST *pVgs = nullptr;
    if (DRAVLvmVgSbEnum(&pVgs) >= 0) {
        const LVM_VG_SB_KEY key = {"vg-uuid", "/dev/md2"};
        LVM_VG_SB *pFound = nullptr;
        (void)DRAVLvmVgSbListSearch(pVgs, &key, &pFound);
    }
    DRAVLvmVgSbListFree(pVgs);
    LVM_PV_SB_LIST *pPvs = nullptr;
    (void)DRAVLvmPvSbEnum(&pPvs);
    DRAVLvmPvSbListFree(pPvs);
    LVM_LV_INFO *pLvs = nullptr;
    if (DRAVLvmVgSbEnumLv("/dev/vg1", &pLvs) >= 0) {
        LVM_LV_INFO *pCopy = DRAVLvmLvInfoListDup(pLvs);
        DRAVLvmLvInfoListFree(pCopy);
    }
    DRAVLvmLvInfoListFree(pLvs);
    QLIBSZLIST *pNames = QLIBCSzListAlloc(0);
    (void)DRAVLvmVgSbEnumPv("/dev/vg1", &pNames);
    QLIBCSzListFree(pNames);
    char buf[256];
    (void)DRAVLvmLvUUIDGet("/dev/vg1/volume_1", buf, sizeof(buf));
    (void)DRAVLvmGetLvpath("/dev/md2", buf, sizeof(buf));
    std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0; at < text.size();) {
        size_t eol = text.find('\n', at);
        std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        LVM_PV_SB pv = {};
        (void)DRAVLvmPvParseLine(line.c_str(), &pv);
        at = eol == std::string::npos ? text.size() : eol + 1;
    }
    return 0;
}
