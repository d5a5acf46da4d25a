#include "drav_service.h"
#include "service/conf/key_line_update.h"

int DRAVNtpConfLineUpdate(const char *szKey, const char *szLine) {
    // The NTP daemon's file is edited without a lock, as its other writers do.
    return drav::conf::KeyLineUpdate("/etc/ntp.conf", "ntp.conf", "time_update_conf", szKey,
                                     szLine);
}
