/*
 * Parses one '|'-separated line of pvs, in the field order DRAVLvmPvSbEnum asks for. "
 * /dev/md2|vg1|abc|1" gives pvName "/dev/md2", vgPath "/dev/vg1", vgUUID "abc" and pvCount 1.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/text.h"
#include "storage/lvm/lvm_internal.h"

int DRAVLvmPvParseLine(const char *szLine, LVM_PV_SB *pSb) {
    if (szLine == nullptr || pSb == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    std::string line(qlibc::WithoutNewline(szLine));
    // The tool indents every line by two blanks.
    line.erase(0, line.size() < 2 ? line.size() : 2);
    // Fields are split at every '|', empty ones included (a volume in no group).
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        f.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    qlibc::CopyCut(pSb->pvName, f[0]);
    // A short line is no error: the fields it lacks keep the caller's values, which is why the
    // record should come in zeroed.
    if (f.size() < 2) return 0;
    // A volume in no group leaves vgPath untouched.
    if (f[1].starts_with("vg")) snprintf(pSb->vgPath, sizeof(pSb->vgPath), "/dev/%s", f[1].c_str());
    if (f.size() < 3) return 0;
    qlibc::CopyCut(pSb->vgUUID, f[2]);
    if (f.size() < 4) return 0;
    pSb->pvCount = static_cast<int32_t>(strtol(f[3].c_str(), nullptr, 10));
    return 0;
}
