#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "drav_service.h"
#include "service/service_errors.h"
#include "service/zone/zone_internal.h"

namespace {

constexpr const char kOp[] = "DRAVZoneSet";
constexpr const char kLocaltime[] = "/etc/localtime";
constexpr const char kTZ[] = "/etc/TZ";
constexpr const char kTzList[] = "/usr/share/zoneinfo/Timezone/tzlist";

// The zone file's bytes, from a regular file itself (not through a link).
bool ReadZoneFile(const std::string &path, std::string *pOut) {
    return qlibc::file::ReadWhole(path.c_str(), pOut, {.noLink = true, .regularOnly = true}) == 0;
}

// A whole new file through a temporary one beside it and a rename: a crash
// leaves the old or the new one, and a link at the path is replaced, never
// written through.
int Replace(const char *szPath, std::string_view content) {
    return qlibc::file::ReplaceWhole(szPath, content, {0, 0, 0644});
}

// The clock file with the zone name and the UTC line, replaced whole.
int WriteClock(const char *szName) {
    // The zone in force before this call decides, as the clock line is read back.
    std::string clock = std::string("ZONE=Timezone/") + szName +
                        (daylight == 1 ? "\nUTC=true\nARC=false\n" : "\nUTC=false\nARC=false\n");
    int code = Replace(drav::zone::kClock, clock);
    if (code == QLIBC_E_OPEN) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": fopen SZF_CLOCK_TMP failed");
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    if (code == QLIBC_E_WRITE) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": fflush failed");
        return QLIBC_FAIL(QLIBC_E_WRITE);
    }
    if (code != 0) return QLIBC_FAIL(code);
    return 0;
}

int SetZone(const char *szZone) {
    if (szZone == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": szZone input null");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const char *name = strcmp(szZone, "Kwajalein") == 0 ? "Fiji" : szZone;
    std::string path = std::string(drav::zone::kZoneDir) + name;
    std::string zone;
    // The zone name stays inside the zone directory: no empty, "." or ".." part.
    if (path.size() > 255 || !qlibc::names::PartsArePlain(name) || !ReadZoneFile(path, &zone)) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": stat [%s] failed", path.c_str());
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (Replace(kLocaltime, zone) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": call system[copy %s to %s] failed", path.c_str(), kLocaltime);
        return QLIBC_FAIL(drav::service::kErrZoneCopy);
    }
    if (QLIBCFileSetKeyValue(drav::zone::kInfo, "timezone", name, "%s=\"%s\"\n") < 0)
        QLIBC_LOG_OP(LOG_ERR, kOp, ": set key value failed for timezone [%s]", name);
    char shortZone[80];
    if (QLIBCFileGetKeyValue(kTzList, name, shortZone, sizeof(shortZone), 0) <= 0) {
        QLIBC_LOG_OP_SP(LOG_ERR, "time_zone_set", " Failed to get the short zone [%s] from [%s]",
                        name, kTzList);
    } else {
        std::string line = std::string(shortZone) + "\n";
        int code = Replace(kTZ, line);
        // A file that could not be made is left as it is, silently; one not
        // made durable is only reported.
        if (code != 0 && code != QLIBC_E_OPEN) QLIBC_LOG_OP(LOG_ERR, kOp, ": fsync failed");
    }
    if (WriteClock(name) != 0) return -1;
    tzset();
    (void)qlibc::platform::Machine().setZoneMinutesWest(static_cast<int>(timezone / 60));
    return 1;
}

}  // namespace

int DRAVZoneSet(const char *szZone, int /*blDayLight*/) {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) {
        QLIBC_LOG_OP(LOG_ERR, kOp, ": lock file failed");
        return -1;
    }
    return SetZone(szZone);
}
