/*
 * Tells whether a block device is a card reader, answering 1 or 0 and treating failures as 0. A
 * regular mark file in the device's sysfs directory decides alone; only without one is the
 * device's resolved path compared with the first line of the card reader table.
 */
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/names.h"
#include "core/cxx/small_file.h"
#include "disk/usb/usb_internal.h"

namespace {
constexpr char kCardReaderTab[] = "/tmp/cardreader";
}

int DRAVUSBIsCardReader(const char *szDev) {
    // A name that leaves "/sys/block" names no block device.
    if (szDev == nullptr || !qlibc::names::IsComponent(szDev)) return 0;
    const std::string device = std::string("/sys/block/") + szDev + "/device";
    const std::string mark = device + "/drav_cardreader";
    struct stat st;
    if (stat(mark.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::string first;  // the mark's first byte
        if (qlibc::FirstLine(mark.c_str(), &first, 1) == qlibc::FirstLineIs::kNoFile) {
            QLIBC_LOG(LOG_ERR, "Failed to open %s: %s", mark.c_str(), strerror(errno));
            return 0;
        }
        return first == "1" ? 1 : 0;
    }
    char real[PATH_MAX];
    // The length check keeps the step past the four characters of "/sys" inside the string.
    if (realpath(device.c_str(), real) == nullptr || strlen(real) < 4) return 0;
    std::string text;
    if (qlibc::FirstLine(kCardReaderTab, &text, PATH_MAX - 1) != qlibc::FirstLineIs::kRead)
        return 0;
    const char *line = text.c_str();
    const size_t n = strlen(line);
    // It would also be a prefix of every path, and line[n - 1] would read before the text.
    if (n == 0) return 0;  // an empty line names no device
    // Below the path: "usb1/1-1" is not below "usb1/1-10".
    const char *path = real + 4;
    return std::string_view(path).starts_with(line) &&
                   (path[n] == '\0' || path[n] == '/' || line[n - 1] == '/')
               ? 1
               : 0;
}
