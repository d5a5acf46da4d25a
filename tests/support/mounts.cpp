/*
 * Records each mount point in the order it was made, so that UnmountAll can walk the list
 * backwards and take a nested mount off before the one it sits on.
 */
#include "support/mounts.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {

void Mounts::Mount(const char *dev, const char *at, const char *type) {
    MakeDirs(at);
    ASSERT_EQ(mount(dev, at, type, MS_NOATIME, nullptr), 0) << at << ": " << strerror(errno);
    // A failed mount never gets here, because ASSERT_EQ returns first.
    mounted_.push_back(at);
}

void Mounts::Tmpfs(const char *source, const char *at, unsigned sizeMiB) {
    MountTmpfs(source, at, sizeMiB);
    mounted_.push_back(at);
}

void Mounts::UnmountAll() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) (void)umount(it->c_str());
    mounted_.clear();
}

}  // namespace testsupport
