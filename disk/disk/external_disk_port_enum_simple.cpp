#include <cstring>

#include "disk/disk/disk_internal.h"

int DRAVExternalDiskPortEnumSimple(DISK_PORT_TYPE type, char *szBuf, int cbBuf) {
    if (type == DISK_PORT_NONE || szBuf == nullptr || cbBuf < 1) {
        QLIBC_LOG(LOG_ERR, "return buf can not be NULL");
        return -1;
    }
    char pattern[128];
    if (drav::disk::PortGlobGet(type, true, pattern, sizeof(pattern)) !=
        drav::disk::PortGlob::kPattern)
        return -1;
    qlibc::Glob g;
    int found = drav::disk::PortGlobRun(&g, pattern);
    if (found <= 0) return found;
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    size_t used = 0;
    for (size_t i = 0; i < g.Count(); ++i) {
        const char *name = drav::disk::PortGlobTake(g.Path(i), type);
        if (name == nullptr) continue;
        // A name that does not fit whole, with its blank and the end, ends the
        // list: a cut name would be another disk's.
        size_t len = strlen(name);
        if (used + len + 2 > static_cast<size_t>(cbBuf))
            return QLIBC_FAIL(drav::disk::kErrListFull);
        memcpy(szBuf + used, name, len);
        szBuf[used + len] = ' ';
        used += len + 1;
    }
    return 0;
}
