/*
 * Locks an encrypted share: unmounts it, clears the kernel's user keyring, tidies the mount point
 * and marks the record as locked. The order matters, since a mount point can be removed or renamed
 * only once nothing is mounted on it. MountPointClean never deletes contents; a directory that is
 * not empty is moved to the volume root under a random name.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "drav/share_services.h"
#include "drav_storage.h"
#include "share/encrypt/enc_internal.h"
#include "share/share/share_internal.h"

namespace drav::enc {
namespace {

// "<name>_" and six characters that no entry of the directory bears yet.
bool UniqueName(const std::string &dir, const char *szName, std::string *pOut) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char rnd[6];
        if (getrandom(rnd, sizeof(rnd), 0) != static_cast<ssize_t>(sizeof(rnd))) return false;
        std::string name = std::string(szName) + "_";
        // The array's size includes its NUL, so the modulus is 62: a byte of 200 gives index 14,
        // the letter 'o'.
        for (unsigned char c : rnd) name += kChars[c % (sizeof(kChars) - 1)];
        struct stat st;
        // Only ENOENT proves that a name is free. Any other lstat error counts as taken and costs
        // one of the 100 tries.
        if (lstat((dir + "/" + name).c_str(), &st) != 0 && errno == ENOENT) {
            *pOut = name;
            return true;
        }
    }
    return false;
}

}  // namespace

bool MountPointClean(const char *szPath, const char *szName) {
    qlibc::dirs::Place place;
    qlibc::dirs::Kind kind = qlibc::dirs::Kind::kMissing;
    const drav::share::DirOpen placed = drav::share::PlaceOrRefuse(szPath, &place, &kind);
    // A path whose parent is already gone needs no cleaning, so ENOENT counts as success; a
    // refused path does not.
    if (placed != drav::share::DirOpen::kDone)
        return placed == drav::share::DirOpen::kFailed && errno == ENOENT;
    // AT_REMOVEDIR removes only an empty directory, so files left in the mount point survive and
    // lead to the move below. The removal goes through the held parent directory, not through the
    // path again.
    if (kind == qlibc::dirs::Kind::kMissing ||
        unlinkat(place.dir.Get(), place.name.c_str(), AT_REMOVEDIR) == 0)
        return true;
    QLIBC_LOG(LOG_ERR, "failed to clean target path %s [%m]", szPath);
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szPath, &vol) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to get volId from %s", szPath);
        return false;
    }
    std::string unique;
    if (!UniqueName(vol.szVolPath, szName, &unique)) {
        QLIBC_LOG(LOG_ERR, "failed to move duplicated share[%s] to new name[%s_XXXXXX]", szPath,
                  szName);
        return QLIBC_FAIL_AS(QLIBC_E_RENAME, false);
    }
    // With the volume path "/volume1" and the share "photos", the target looks like
    // "/volume1/photos_aB3xY9". Staying on the volume keeps the move a plain rename.
    const std::string target = std::string(vol.szVolPath) + "/" + unique;
    QLIBC_LOG(LOG_ERR, "rename %s to %s", szPath, target.c_str());
    if (drav::share::RenamePath(szPath, target.c_str()) != drav::share::DirOpen::kDone) {
        QLIBC_LOG(LOG_ERR, "failed to move duplicated share[%s] to new name[%s]", szPath,
                  target.c_str());
        return QLIBC_FAIL_AS(QLIBC_E_RENAME, false);
    }
    (void)drav::services::ForShares().logSet1(1, 3, 0x11100A04, szName, nullptr, nullptr, nullptr);
    (void)qlibc::proc::RunApart({"/usr/drav/bin/dravkvxnotify", "@administrators",
                                 "syschecker:title", "syschecker:service_link_invalid", szName});
    return true;
}

int Lock(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (pArg->name[0] == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    ShareOf share;
    if (!share.Take(pArg)) return -1;
    DRAVSHARE *pShare = share.Get();
    // Both low status bits are compared, not just the encrypted one. Any other combination leaves
    // nothing to do and counts as success.
    if ((pShare->status & 3) != DRAV_SHARE_ENCRYPTED) {
        QLIBC_LOG(LOG_INFO, "[%s] is not a decrypted share.", pArg->name);
        return 0;
    }
    // Forced, so that an unreachable lower file system does not keep the data
    // mounted. The mount point is named through its walked parent, which this
    // process holds open (the mount itself must not be held): a link planted on
    // the share's path is refused rather than followed to another mount.
    qlibc::dirs::Place place;
    if (drav::share::PlaceOrRefuse(pShare->szPath, &place) == drav::share::DirOpen::kDone) {
        qlibc::proc::ChildPlan plan;
        // The mount point's path leads through this descriptor, so the child has to inherit it.
        plan.keepFds = {place.dir.Get()};
        plan.pathWriter = "umount";
        const std::string point = qlibc::proc::FdPath(place.dir.Get()) + "/" + place.name;
        // A failure to start umount is only logged; the keyring is cleared all the same.
        if (qlibc::proc::RunApart({"/bin/umount", "-f", point}, plan) < 0)
            QLIBC_LOG(LOG_ERR, "umount(%s) failed. errno=%d/%m", pShare->szPath, errno);
    }
    // "@u" is the user keyring, and clear empties it as a whole, not key by key.
    if (qlibc::proc::RunApart({kKeyctl, "clear", "@u"}) < 0)
        QLIBC_LOG(LOG_ERR, "encrypt(%s) failed. errno=%d/%m", pArg->name, errno);
    (void)MountPointClean(pShare->szPath, pArg->name);
    // The flag goes into the record in memory first. Store writes it back only when the share was
    // read here; otherwise the caller's record carries it and saving is up to the caller.
    pShare->status |= DRAV_SHARE_LOCKED;
    return share.Store(pArg->name) ? 0 : -1;
}

}  // namespace drav::enc
