#include <sys/statfs.h>

#include <cstdint>

#include "core/cxx/child.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav_share.h"
#include "share/usbcopy/usbcopy_internal.h"

using namespace drav::usbcopy;

namespace {

// The bytes on the device being copied against the room on the share's volume,
// once a device is in the copy: the signal that tells the daemon, or 0 when
// either size cannot be had.
int FitSignal(const Keys &keys, const char *szSharePath) {
    char copyPath[4096] = {0};
    if (QLIBCFileGetKeyValue(kApplying, keys.copyPath, copyPath, sizeof copyPath, 0) <= 0) return 0;
    struct statfs share, data;
    if (szSharePath == nullptr || statfs(szSharePath, &share) != 0 || statfs(copyPath, &data) != 0)
        return 0;
    const uint64_t used = (static_cast<uint64_t>(data.f_blocks) - data.f_bavail) *
                          static_cast<uint64_t>(data.f_bsize);
    const uint64_t room =
        static_cast<uint64_t>(share.f_bavail) * static_cast<uint64_t>(share.f_bsize);
    return used < room ? kSignalFits : kSignalDoesNotFit;
}

}  // namespace

int USBCopySetDestFolder(int type, const DRAVSHARE *pShare) {
    // Only the two copy types have keys: any other would store nothing.
    const Keys *keys = KeysOf(type);
    if (keys == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const char *value = pShare != nullptr && pShare->szName != nullptr ? pShare->szName : "";
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) {
        QLIBC_LOG(LOG_ERR, "Failed to lock dravinfo");
        return -1;
    }
    if (QLIBCFileSetKeyValue(kInfoConf, keys->dest, value, "%s=\"%s\"\n") < 0) return -1;
    if (lock.Release() != 0) return -1;
    // The daemon's answer is not this call's result: the destination is stored.
    if (*value == '\0') {
        (void)USBCopyVorxdNotify(kSignalDoesNotFit);
        return 0;
    }
    char dev[64] = {0};
    if (QLIBCFileGetKeyValue(kApplying, keys->dev, dev, sizeof dev, 0) <= 0) {
        // No copy under way: the camera tool looks for a device itself.
        char *const argv[] = {const_cast<char *>("/usr/drav/bin/dravusbcam"),
                              const_cast<char *>("--detect"), nullptr};
        int status = 0;
        (void)qlibc::proc::Run(argv[0], argv, {}, &status);
        return 0;
    }
    if (int signal = FitSignal(*keys, pShare->szPath); signal != 0)
        (void)USBCopyVorxdNotify(signal);
    return 0;
}
