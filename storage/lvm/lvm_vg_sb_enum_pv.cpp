/*
 * Appends the physical volume names of a volume group to a list the caller has already allocated;
 * names pushed before a failure stay in it.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgSbEnumPv(const char *szVgPath, QLIBSZLIST **ppList) {
    if (szVgPath == nullptr || ppList == nullptr || *ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::lvm::Args args = {"/sbin/vgs", "--noheading", "-o", "pv_name", drav::lvm::kEnd, szVgPath};
    std::vector<std::string> lines;
    if (!drav::lvm::ReadToolLines(args, " 2>/dev/null", &lines)) return -1;
    for (const std::string &line : lines) {
        // The tool indents every name by two blanks.
        if (line.size() <= 2) continue;
        // The line "  /dev/md2" is pushed as "/dev/md2".
        if (QLIBCSzListPush(ppList, line.c_str() + 2) < 0) return -1;
    }
    return 0;
}
