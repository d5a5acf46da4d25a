/*
 * Reads a logical volume's UUID from the first line that lvs prints, trims the blanks around it
 * and copies it out only if it fits whole. The tool is given by bare name, so it is looked up in
 * PATH.
 */
#include <cstring>
#include <string>
#include <vector>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmLvUUIDGet(const char *szLvPath, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(szLvPath != nullptr, "((void *)0) != szLvPath") ||
        !QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf > 0, "((void *)0) != szBuf && 0 < cbBuf"))
        return -1;
    drav::lvm::Args args = {"lvs", "--noheading", "-o", "lv_uuid", drav::lvm::kEnd, szLvPath};
    std::vector<std::string> lines;
    if (!drav::lvm::ReadLines(args, &lines)) {
        QLIBC_LOG(LOG_ERR, "Failed to do '%s', errno=%m", drav::lvm::CommandText(args, "").c_str());
        return -1;
    }
    if (lines.empty()) return 0;
    std::string line = lines[0];
    // Trimming never lengthens the text, so its size plus the terminator is enough.
    std::vector<char> trimmed(line.size() + 1);
    if (QLIBCStrTrimSpace(line.data(), trimmed.data()) < 0) return -1;
    // A cut UUID would name another volume.
    if (!qlibc::CopyWhole(szBuf, static_cast<size_t>(cbBuf), trimmed.data()))
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}
