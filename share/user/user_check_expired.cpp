#include <cstdlib>
#include <ctime>
#include <string>

#include "core/cxx/file.h"
#include "core/platform/machine.h"
#include "share/user/user_internal.h"

namespace {

// "TZ" from "/etc/TZ", whose content (128 bytes at most) ends with a newline.
bool SetZoneFromFile() {
    std::string zone;
    if (qlibc::file::ReadWhole("/etc/TZ", &zone) != 0 || zone.size() > 128 || !zone.ends_with('\n'))
        return false;
    zone.pop_back();
    return setenv("TZ", zone.c_str(), 1) == 0;
}

}  // namespace

int DRAVUserCheckExpired(int expireDay) {
    time_t now = qlibc::platform::Machine().now();
    if (expireDay < 0) return 0;
    if (!SetZoneFromFile()) QLIBC_LOG(LOG_ERR, "Failed to set environment variable: TZ");
    struct tm local;
    tzset();
    (void)localtime_r(&now, &local);
    int dst = local.tm_isdst > 0 && daylight ? 1 : 0;
    // The expiry day is the last day of validity: it ends at local midnight.
    long long end = (static_cast<long long>(expireDay) + 1) * 86400 + timezone - 3600LL * dst;
    return static_cast<long long>(now) >= end ? 1 : 0;
}
