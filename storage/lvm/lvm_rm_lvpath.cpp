#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/platform/machine.h"
#include "storage/lvm/lvm_internal.h"
#include "storage/storage_internal.h"

namespace {

// Runs one step; a failure is logged and the teardown goes on.
void Step(const drav::lvm::Args &args, const std::vector<int> &keepFds = {},
          const char *szWrites = nullptr) {
    if (drav::lvm::Run(args, nullptr, nullptr, keepFds, szWrites) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to %s",
                  drav::lvm::CommandText(args, " > /dev/null 2>&1").c_str());
}

}  // namespace

int DRAVLvmRmLvpath(const char *szPvPath) {
    if (szPvPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char lvPath[512];
    if (DRAVLvmGetLvpath(szPvPath, lvPath, sizeof(lvPath)) != 0) return 0;

    // The volume's snapshots ("<volume>s...") are unmounted and removed first.
    std::string prefix = std::string(lvPath) + "s";
    struct Mounted {
        std::string device, dir;
    };
    std::vector<Mounted> snapshots;
    bool read = drav::storage::ForEachMount([&](const struct mntent &m) {
        if (std::string_view(m.mnt_fsname).starts_with(prefix))
            snapshots.push_back({m.mnt_fsname, m.mnt_dir});
        return true;
    });
    if (!read) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s", drav::storage::kMounts);
        return -1;
    }
    for (const Mounted &s : snapshots) {
        // The mount point is reached through its parent, walked from "/"
        // without a link and held open (the mount itself must not be held), so
        // that a link planted on its way neither aims the forced unmount at
        // another mount nor the removal at another folder.
        qlibc::dirs::Place place;
        if (qlibc::dirs::OpenParent(s.dir, &place)) {
            Step({"/bin/umount", "-f", "-k", drav::lvm::kEnd,
                  qlibc::proc::FdPath(place.dir.Get()) + "/" + place.name},
                 {place.dir.Get()}, "umount");
            (void)qlibc::platform::Machine().wait(-1, 1);
            if (unlinkat(place.dir.Get(), place.name.c_str(), AT_REMOVEDIR) != 0)
                QLIBC_LOG(LOG_ERR, "Failed to rmdir(%s)", s.dir.c_str());
        } else {
            QLIBC_LOG(LOG_ERR, "Failed to enter the folder of %s [%m]", s.dir.c_str());
        }
        Step({"/sbin/lvremove", "-f", drav::lvm::kEnd, s.device});
    }

    Step({"/sbin/lvremove", "-f", drav::lvm::kEnd, lvPath});
    const std::string_view group = qlibc::CutLast(lvPath).parent;
    if (group.empty()) {
        QLIBC_LOG(LOG_ERR, "szLVPath=[%s]", lvPath);
        return -1;
    }
    Step({"/sbin/vgremove", "-f", drav::lvm::kEnd, std::string(group)});
    Step({"/sbin/pvremove", "-f", drav::lvm::kEnd, szPvPath});
    return 0;
}
