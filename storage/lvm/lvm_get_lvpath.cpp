#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/lvm/lvm_internal.h"

namespace {

std::string TrimBlanks(const std::string &s) {
    size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = s.find_last_not_of(" \t");
    return s.substr(start, end - start + 1);
}

}  // namespace

int DRAVLvmGetLvpath(const char *szPvPath, char *szBuf, int cbBuf) {
    if (szPvPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::lvm::Args args = {"/sbin/pvs",   "-o",          "pv_name,vg_name,lv_name,origin",
                            "--noheading", "--separator", ":"};
    std::vector<std::string> lines;
    if (!drav::lvm::ReadLines(args, &lines)) return -1;
    // The line of this very volume: a text search over whole lines would take
    // /dev/md10's line for /dev/md1.
    for (const std::string &line : lines) {
        size_t c1 = line.find(':');
        if (TrimBlanks(line.substr(0, c1)) != szPvPath) continue;
        if (c1 == std::string::npos) {
            QLIBC_LOG(LOG_ERR, "szBuf=%s", line.c_str());
            return -1;
        }
        std::string rest = line.substr(c1 + 1);
        size_t c2 = rest.find(':');
        if (c2 == std::string::npos) {
            QLIBC_LOG(LOG_ERR, "pvg=%s", rest.c_str());
            return -1;
        }
        std::string group = rest.substr(0, c2);
        rest = rest.substr(c2 + 1);
        size_t c3 = rest.find(':');
        if (c3 == std::string::npos) {
            QLIBC_LOG(LOG_ERR, "plv=%s", rest.c_str());
            return -1;
        }
        std::string volume = rest.substr(0, c3);
        // A volume in no group, or a group part without a logical volume on
        // it, has nothing to tear down: "/dev/vg1/" would stand for the group.
        if (group.empty() || volume.empty()) return -1;
        int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "/dev/%s/%s", group.c_str(),
                         volume.c_str());
        if (n < 0 || n >= cbBuf) return QLIBC_FAIL(QLIBC_E_BUFFER);
        return 0;
    }
    return -1;
}
