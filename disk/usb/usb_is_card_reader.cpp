#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/names.h"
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
        qlibc::FilePtr fp(fopen(mark.c_str(), "re"));
        if (!fp) {
            QLIBC_LOG(LOG_ERR, "Failed to open %s: %s", mark.c_str(), strerror(errno));
            return 0;
        }
        return fgetc(fp.get()) == '1' ? 1 : 0;
    }
    char real[PATH_MAX];
    if (realpath(device.c_str(), real) == nullptr || strlen(real) < 4) return 0;
    qlibc::FilePtr fp(fopen(kCardReaderTab, "re"));
    if (!fp) return 0;
    char line[PATH_MAX];
    if (fgets(line, sizeof(line), fp.get()) == nullptr) return 0;
    // Only the line end goes: a last line without one keeps its last character.
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    if (n == 0) return 0;  // an empty line names no device
    // Below the path: "usb1/1-1" is not below "usb1/1-10".
    const char *path = real + 4;
    return strncmp(path, line, n) == 0 && (path[n] == '\0' || path[n] == '/' || line[n - 1] == '/')
               ? 1
               : 0;
}
