/*
 * Reads the configured time zone name from the information file under a shared lock, reporting its
 * length along with the text.
 */
#include <cstring>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/zone/zone_internal.h"

namespace {

int ZoneRead(char *szZone, int cbZone, int *pcbLength) {
    if ((szZone == nullptr && cbZone != 0) || pcbLength == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char name[256];
    *pcbLength = QLIBCFileGetKeyValue(drav::zone::kInfo, "timezone", name, sizeof(name), 0);
    if (*pcbLength <= 0) return -1;
    // A null buffer with size 0 asks for the length alone.
    if (szZone == nullptr) return 0;
    // The length is already stored, so the caller can retry with a big enough buffer.
    if (cbZone < *pcbLength) return QLIBC_FAIL(QLIBC_E_BUFFER);
    memcpy(szZone, name, static_cast<size_t>(*pcbLength));
    return 0;
}

}  // namespace

int DRAVZoneGet(char *szZone, int cbZone, int *pcbLength) {
    // The information file is only ever replaced whole: an account reads it without the lock.
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 5);
    if (!lock.MayRead()) return QLIBC_FAIL(QLIBC_E_LOCK);
    int rc = ZoneRead(szZone, cbZone, pcbLength);
    // A failed release replaces ZoneRead's result, even a successful one.
    if (lock.Release() != 0) return QLIBC_FAIL(QLIBC_E_UNLOCK);
    return rc;
}
