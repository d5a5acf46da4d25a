/*
 * Finds the block devices of one port type through globs over /sys/block. A caller goes through
 * three steps in order: PortGlobGet builds the pattern, PortGlobRun turns the glob result into 1,
 * 0 or -1, and PortGlobTake keeps a match only if the port check gives it the wanted type. That
 * last step matters because several types share a prefix, such as "sd" without SAS.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cxx/paths.h"
#include "disk/disk/disk_internal.h"

namespace drav::disk {

PortGlob PortGlobGet(DISK_PORT_TYPE type, bool fSimple, char *szPattern, size_t cbPattern) {
    if (type < DISK_PORT_INTERNAL || type > DISK_PORT_CACHE) {
        QLIBC_LOG(LOG_ERR, "disk port type doesn't exist");
        return PortGlob::kFail;
    }
    const bool sas = QLIBCINFOSupportSas() != 0;
    const char *format = "/sys/block/%s*";
    const char *prefix = nullptr;
    switch (type) {
        case DISK_PORT_ESATA:
            if (sas) {
                // SAS models have no eSATA ports: nothing to list, or no such type.
                if (fSimple) {
                    QLIBC_LOG(LOG_ERR, "disk port type doesn't exist");
                    return PortGlob::kFail;
                }
                return PortGlob::kNone;
            }
            prefix = "sd";
            break;
        case DISK_PORT_USB:
            prefix = sas ? "usb" : "sd";
            break;
        case DISK_PORT_BOOT:
            // No star here, so the glob matches this one name and nothing longer.
            format = "/sys/block/%s";
            prefix = "dravboot";
            break;
        case DISK_PORT_ISCSI:
            prefix = sas ? "iscsi" : "isd";
            break;
        default:  // internal, expansion unit, cache
            prefix = sas ? "sas" : "sd";
            break;
    }
    // snprintf returns the full length without the NUL, so n equal to cbPattern already means a
    // cut pattern: "/sys/block/sd*" has 14 characters and needs 15 bytes.
    int n = snprintf(szPattern, cbPattern, format, prefix);
    return n > 0 && static_cast<size_t>(n) < cbPattern ? PortGlob::kPattern : PortGlob::kFail;
}

int PortGlobRun(qlibc::Glob *pGlob, const char *szPattern) {
    int rc = pGlob->Run(szPattern);
    switch (rc) {
        case 0:
            return 1;
        case GLOB_NOMATCH:
            return 0;
        case GLOB_ABORTED:
            QLIBC_LOG(LOG_ERR, "read error :%s", strerror(errno));
            return -1;
        case GLOB_NOSPACE:
            QLIBC_LOG(LOG_ERR, "out of memory to alloc glob function when looking for:%s",
                      szPattern);
            return -1;
        default:
            return -1;
    }
}

const char *PortGlobTake(const char *szPath, DISK_PORT_TYPE type) {
    // A glob's path ends in its name, so the name is a C string of its own.
    const char *name = qlibc::CutLast(szPath).name.data();
    // The result points into szPath, so it must be used or copied before the glob is freed.
    return DRAVExternalDiskPortCheck(name) == type ? name : nullptr;
}

}  // namespace drav::disk
