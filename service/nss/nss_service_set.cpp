#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/nss/nss_internal.h"

namespace {

// A missing switch file comes from the defaults.
bool EnsureSwitchFile() {
    using drav::nss::kNsswitch;
    using drav::nss::kNsswitchDefaults;
    struct stat st;
    if (stat(kNsswitch, &st) == 0 && S_ISREG(st.st_mode)) return true;
    QLIBC_LOG(LOG_ERR, "File %s is not found, trying to copy from %s", kNsswitch,
              kNsswitchDefaults);
    if (!qlibc::dirs::CopyFilePath(kNsswitchDefaults, kNsswitch)) {
        QLIBC_LOG(LOG_ERR, "File %s is not found", kNsswitchDefaults);
        QLIBC_ERR(QLIBC_E_NOENT);
        return false;
    }
    return true;
}

}  // namespace

int DRAVNssServiceSet(const char *szDatabase, const char *szService, int blAdd) {
    if (!QLIBC_CHECK_ARG(nullptr != szDatabase, "((void *)0) != szDatabase") ||
        !QLIBC_CHECK_ARG(nullptr != szService, "NULL != szService"))
        return -1;
    if (!EnsureSwitchFile()) return -1;
    const std::string key = std::string(szDatabase) + ":";
    char szLine[1024] = {};
    // The database's line is the one that begins with its name, for the read
    // and for the write alike: "netgroup:" or "#passwd:" are other lines.
    if (QLIBCFileGetLine(drav::nss::kNsswitch, key.c_str(), szLine, sizeof(szLine), 0x2) < 0)
        return QLIBC_FAIL(QLIBC_E_BADTEXT);
    std::string line(szLine);
    bool present = line.find(szService) != std::string::npos;
    if (blAdd == 1) {
        if (present) return 0;
        line += std::string(" ") + szService;
    } else if (blAdd == 0) {
        if (!present) return 0;
        std::string spaced = std::string(" ") + szService;
        size_t at = line.find(spaced);
        if (at != std::string::npos)
            line.erase(at, spaced.size());
        else
            line.erase(line.find(szService), strlen(szService));
    } else {
        return 0;
    }
    // A database without a line stays without one.
    if (QLIBCFileSetLine(drav::nss::kNsswitch, key.c_str(), line.c_str(), 0x2) < 0) return -1;
    return 0;
}
