// The single settings of the FTP server that its start reads.
#include <cstdlib>

#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/ftp/ftp_internal.h"

// A missing key, a failed read, an empty value and a number outside 1 to 7200 all end in the 300
// default.
int DRAVFTPTimeoutGet(void) {
    constexpr int kDefault = 300;
    char value[256] = "";
    if (QLIBCFileGetKeyValue(drav::ftp::kInfo, "ftptimeout", value, sizeof(value), 0) <= 0 ||
        value[0] == '\0')
        return kDefault;
    // Only the leading digits count, so "600s" gives 600, while "abc" gives 0 and falls out of the
    // range below.
    int seconds = static_cast<int>(strtol(value, nullptr, 10));
    if (seconds >= 1 && seconds <= 7200) return seconds;
    QLIBC_LOG(LOG_ERR,
              "FTP timeout setting %d is out of range, set it to default value to run ftpd.",
              seconds);
    return kDefault;
}

int DRAVFTPUmaskIsEnabled(void) {
    return drav::ftp::InfoKeyIsYes("ftp_enable_umask") == 1 ? 1 : 0;
}

int DRAVFTPAsciiModeIsEnabled(void) {
    return drav::ftp::InfoKeyIsYes("ftp_enable_ascii_mode") == 1 ? 1 : 0;
}

int DRAVFTPFIPSIsEnabled(void) {
    // The helper's result goes out unchanged, whereas the two functions above turn everything
    // except 1 into 0.
    return drav::ftp::InfoKeyIsYes("ftp_enable_fips");
}

int DRAVFTPDefaultPasvPortGet(int range[2]) {
    if (range == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char value[256] = "";
    int max = 128;
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "maxservices", value, sizeof(value),
                             0) > 0 &&
        value[0] != '\0')
        max = static_cast<int>(strtol(value, nullptr, 10));
    // Two ports for each 32 services the model can hold.
    range[0] = 55536;
    // With the fallback of 128 this is 55535 + 2 * 4 = 55543, eight ports from 55536. The division
    // drops remainders, so 100 gives three blocks and ends at 55541.
    range[1] = 55535 + 2 * (max / 32);
    return 0;
}
