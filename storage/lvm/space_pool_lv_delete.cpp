/*
 * Removes a logical volume of a storage pool and then its metadata, all under one lock. If the
 * removal fails, the leftover device node and mapping are cleared away separately, and the
 * metadata is deleted in either case. Failures after the lock is taken are logged, and the call
 * still returns 0.
 */
#include <cstdio>
#include <string>

#include "core/cxx/paths.h"
#include "drav_space.h"
#include "storage/lvm/lvm_internal.h"

namespace {

constexpr int kLockLvmVg = 0x2;
constexpr int kLockSeconds = 10;

// "/dev/vgN" and nothing else: the removal of leftovers runs "/bin/rm -rf"
// under it.
bool IsPoolGroup(const char *szVgPath) {
    int number = 0, end = 0;
    // The result is 1 because %n is not counted. For "/dev/vg1" end is 8, where the string stops;
    // "/dev/vg1/x" goes on with a slash and is refused. The digit test keeps out "/dev/vg+1",
    // which %d alone would accept.
    return sscanf(szVgPath, "/dev/vg%d%n", &number, &end) == 1 && szVgPath[end] == '\0' &&
           szVgPath[7] >= '0' && szVgPath[7] <= '9' && number >= 0;
}

}  // namespace

int DRAVSpacePoolLvDelete(const char *szVgPath, const char *szLv) {
    // A path that ends in '/' names no volume.
    const std::string_view path = szLv == nullptr ? std::string_view() : szLv;
    const std::string lv(path.ends_with('/') ? std::string_view() : qlibc::CutLast(path).name);
    const char *name = lv.c_str();
    if (szVgPath == nullptr || szLv == nullptr || !qlibc::names::IsDevName(name) ||
        !IsPoolGroup(szVgPath)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // From here on there is no early return, so the unlock at the end is reached on each path.
    int lock = DRAVSpaceLock(kLockLvmVg, kLockSeconds);
    if (lock < 0) {
        QLIBC_LOG(LOG_ERR, "lock 'storage manager failed, draverr=" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (DRAVLvmLvRemove(szVgPath, name) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to remove lv '%s' of space: %s", name, szVgPath);
        // Cutting the five characters "/dev/" below turns "/dev/vg1" and "lv1" into
        // "/dev/mapper/vg1-lv1".
        std::string vg = szVgPath;
        (void)drav::lvm::Run({"/bin/rm", "-rf", drav::lvm::kEnd, vg + "/" + name}, nullptr, nullptr,
                             {}, "rm");
        (void)drav::lvm::Run({"/sbin/dmsetup", "remove", drav::lvm::kEnd,
                              "/dev/mapper/" + vg.substr(5) + "-" + name},
                             "/var/log/dmsetup_remove_log");
    }
    if (DRAVSpacePoolMetaDelete(szVgPath, name) != 0)
        QLIBC_LOG(LOG_ERR, "failed to delete meta of lv '%s' of space: %s", name, szVgPath);
    DRAVSpaceUnlock(lock);
    return 0;
}
