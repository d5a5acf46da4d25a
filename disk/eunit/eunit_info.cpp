/*
 * Reads a chip's information attribute and fills host records. EBoxHostInfoInit derives the host
 * number and directory from a name and gets the chip's handle; EBoxHostInfoIdsLoad then takes the
 * ids and the disk list through that handle's slots and the deep-sleep flag from the attribute.
 * The key readers all go through InfoKeyGet.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

bool InfoKeyGet(const char *szInfoPath, const char *szKey, char *szBuf, int cbBuf) {
    szBuf[0] = '\0';
    return QLIBCFileGetKeyValue(szInfoPath, szKey, szBuf, cbBuf, 0) > 0;
}

bool DirInfoKeyGet(const char *szDir, const char *szKey, char *szBuf, int cbBuf) {
    return InfoKeyGet((std::string(szDir) + kInfoName).c_str(), szKey, szBuf, cbBuf);
}

int ChipIdentityGet(EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    // A buffer under 32 bytes is refused before anything is written to it.
    if (!QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf >= 32, "((void *)0) != szBuf && 32 <= cbBuf"))
        return 0;
    if (!InfoKeyGet(pHandle->infoPath, szKey, szBuf, cbBuf)) {
        QLIBC_LOG(LOG_ERR, "Failed to get %s of host %u", szKey,
                  static_cast<unsigned>(pHandle->host));
        return 0;
    }
    return 1;
}

bool EBoxHostDirIsPortMultiplier(const char *szDir) {
    char list[128];
    // A readable key is not enough: an empty device list gives false too.
    return DRAVEBoxIsSupported() == 1 && DirInfoKeyGet(szDir, "drav_device_list", list, 128) &&
           list[0] != '\0';
}

int EBoxHostInfoInit(const char *szName, EBOX_HOST_INFO *pInfo) {
    const char *at = strstr(szName, "host");
    if (at == nullptr) return 0;
    // Skips the four letters of "host", so "host12" gives 12.
    pInfo->host = atoi(at + 4);
    pInfo->seq = 1;
    int n = snprintf(pInfo->dir, sizeof(pInfo->dir), "%s%s/", kHostDir, szName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pInfo->dir)) return 0;
    if (!DRAVEBoxHandleGet(pInfo->dir, &pInfo->handle, pInfo->host)) return 0;
    return EBoxHostInfoIdsLoad(pInfo);
}

int EBoxHostInfoIdsLoad(EBOX_HOST_INFO *pInfo) {
    EBOX_HANDLE *h = &pInfo->handle;
    char buf[128];
    if (h->ops.VendorIdGet == nullptr || !h->ops.VendorIdGet(h, buf, sizeof(buf))) return 0;
    qlibc::CopyCut(pInfo->vendorid, buf);
    if (h->ops.DeviceIdGet == nullptr || !h->ops.DeviceIdGet(h, buf, sizeof(buf))) return 0;
    qlibc::CopyCut(pInfo->deviceid, buf);
    // A list the record already has is kept; one is allocated only when it is missing.
    if (pInfo->disks == nullptr && (pInfo->disks = QLIBCSzListAlloc(512)) == nullptr) return 0;
    if (h->ops.DiskPathGet == nullptr || !h->ops.DiskPathGet(h, buf, sizeof(buf))) return 0;
    if (!DiskListSplit(buf, &pInfo->disks)) return 0;
    char sleep[32];
    // A missing key counts as "no"; only the exact text "yes" sets the flag.
    if (!InfoKeyGet(h->infoPath, "deepsleep_support", sleep, sizeof(sleep)))
        qlibc::CopyCut(sleep, "no");
    pInfo->deepSleep = strcmp(sleep, "yes") == 0 ? 1 : 0;
    return 1;
}

bool EBoxHostInfoIsPrimary(EBOX_HOST_INFO *pInfo) {
    char emid[32];
    // The text itself is compared, so "00" is not primary, nor is a failed read.
    return DRAVEBoxHostInfoDeviceEMIDGet(&pInfo->handle, emid, sizeof(emid)) == 1 &&
           strcmp(emid, "0") == 0;
}

std::optional<ChipFamily> ChipFamilyOf(const char *szDeviceId) {
    // The digits may stand anywhere in the id, so a prefix such as "0x" does no harm.
    if (strstr(szDeviceId, "3726") != nullptr || strstr(szDeviceId, "3826") != nullptr)
        return ChipFamily::k3xxx;
    if (strstr(szDeviceId, "9705") != nullptr) return ChipFamily::k9705;
    return std::nullopt;
}

bool DiskListSplit(const char *szList, QLIBSZLIST **ppList) {
    return QLIBCStrSep(szList, ",", ppList) >= 0;
}

}  // namespace drav::eunit
