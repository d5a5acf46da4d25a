#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/names.h"
#include "disk/disk/disk_internal.h"

namespace {

// The first line (up to 255 bytes) that the program writes to its standard
// output. It runs without a shell, so a disk name reaches it as one argument
// and nothing else; its standard error goes to the null device.
bool FirstOutputLine(const char *const argv[], std::string *pLine) {
    std::string out;
    int status;
    if (!qlibc::proc::CaptureOutput(argv[0], const_cast<char *const *>(argv), &out, &status, 256))
        return false;
    size_t eol = out.find('\n');
    *pLine = out.substr(0, std::min<size_t>(eol, 255));
    return true;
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

}  // namespace

long long RCPartitionConfigs(int partNum, const char *szDiskPath, unsigned long long *pStart,
                             int *pType) {
    if (partNum <= 0 || szDiskPath == nullptr) return -1;
    std::string option = "-N" + std::to_string(partNum);
    // The device reaches sfdisk as a path that begins with "/dev/", never as an option.
    std::string device;
    if (!qlibc::names::DevPath(szDiskPath, &device)) return -1;
    const char *argv[] = {"/sbin/sfdisk", "-l", "-uS", option.c_str(), device.c_str(), nullptr};
    std::string line;
    if (!FirstOutputLine(argv, &line) || line.empty()) return -1;

    size_t at = 0;
    (void)NextField(line, &at);  // the device
    std::string start = NextField(line, &at);
    std::string size = NextField(line, &at);
    std::string type = NextField(line, &at);
    // The type must be followed by a blank: a line that ends with it is cut short.
    if (type.empty() || at >= line.size()) return -1;
    if (pStart != nullptr) *pStart = strtoull(start.c_str(), nullptr, 10);
    if (pType != nullptr) *pType = static_cast<int>(strtol(type.c_str(), nullptr, 16));
    return static_cast<long long>(strtoull(size.c_str(), nullptr, 10));
}
