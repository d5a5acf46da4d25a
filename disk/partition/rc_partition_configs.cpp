#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/names.h"
#include "core/cxx/text.h"
#include "disk/disk/disk_internal.h"

namespace {

// Enough for a listing of every partition with the lines a tool adds around them.
constexpr size_t kListingBytes = 64 * 1024;
// A line is read as a 256-byte line buffer takes it.
constexpr size_t kLineBytes = 255;

// What the program writes to its standard output. It runs without a shell, so
// a disk name reaches it as one argument and nothing else; its standard error
// goes to the null device.
bool Output(const qlibc::proc::Args &args, std::string *pOut) {
    int status;
    return qlibc::proc::CaptureOutput(args, pOut, &status, kListingBytes);
}

// The next field of the line, split at runs of blanks and tabs.
std::string NextField(const std::string &line, size_t *pAt) {
    size_t start = line.find_first_not_of(" \t", *pAt);
    if (start == std::string::npos) {
        *pAt = line.size();
        return "";
    }
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    *pAt = end;
    return line.substr(start, end - start);
}

// A decimal number that fits 64 bits, digits only.
bool Decimal(const std::string &text, unsigned long long *pValue) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    *pValue = strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

struct Listed {
    unsigned long long start = 0, size = 0;
    int type = 0;
};

// A partition line of the listing: the device, the start and the size in
// sectors (decimal), the type (one byte in hexadecimal) and more behind a
// blank. Any other line (a tool's header, a disk summary, a table of other
// columns) is no partition.
bool PartitionLine(const std::string &line, Listed *pOut) {
    size_t at = 0;
    std::string device = NextField(line, &at);
    std::string start = NextField(line, &at);
    std::string size = NextField(line, &at);
    std::string type = NextField(line, &at);
    Listed got;
    if (device.rfind("/dev/", 0) != 0 || !Decimal(start, &got.start) || !Decimal(size, &got.size) ||
        got.size > LLONG_MAX || type.empty() || type.size() > 2 ||
        type.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // The type must be followed by a blank: a line that ends with it is cut short.
    if (at >= line.size()) return false;
    got.type = static_cast<int>(strtol(type.c_str(), nullptr, 16));
    *pOut = got;
    return true;
}

}  // namespace

long long RCPartitionConfigs(int partNum, const char *szDiskPath, unsigned long long *pStart,
                             int *pType) {
    if (partNum <= 0 || szDiskPath == nullptr) return -1;
    std::string option = "-N" + std::to_string(partNum);
    // The device reaches sfdisk as a path that begins with "/dev/", never as an option.
    std::string device;
    if (!qlibc::names::DevPath(szDiskPath, &device)) return -1;
    std::string out;
    if (!Output({"/sbin/sfdisk", "-l", "-uS", option, device}, &out) || out.empty()) return -1;

    // The first partition line counts; what another tool prints around it does not.
    Listed found;
    bool any = false;
    for (std::string_view line : qlibc::Lines(out))
        if ((any = PartitionLine(std::string(line.substr(0, kLineBytes)), &found))) break;
    if (!any) {
        QLIBC_LOG(LOG_ERR, "No partition line for partition %d in the listing of %s", partNum,
                  device.c_str());
        return QLIBC_FAIL(QLIBC_E_BADTEXT);
    }
    if (pStart != nullptr) *pStart = found.start;
    if (pType != nullptr) *pType = found.type;
    return static_cast<long long>(found.size);
}
