// The layer lock file lies in "/tmp": a link there is not followed and a file
// found there keeps its content.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drav_vspace.h"
#include "support/appliance.h"
#include "support/files.h"

TEST(VspaceLock, NoLinkFollowedNothingEmptied) {
    testsupport::Appliance appliance;
    unlink("/tmp/vspace_layer.lock");
    testsupport::WriteFile("/tmp/target", "kept");
    ASSERT_EQ(symlink("/tmp/target", "/tmp/vspace_layer.lock"), 0);
    FILE *lock = nullptr;
    EXPECT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, &lock), -1);
    EXPECT_EQ(testsupport::ReadFile("/tmp/target"), "kept");
    unlink("/tmp/vspace_layer.lock");
    testsupport::WriteFile("/tmp/vspace_layer.lock", "old");
    ASSERT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_SHARED, &lock), 0);
    EXPECT_EQ(testsupport::ReadFile("/tmp/vspace_layer.lock"), "old");
    struct stat st;
    ASSERT_EQ(stat("/tmp/vspace_layer.lock", &st), 0);
    DRAVVirtualSpaceLayerUnlock(&lock);
    unlink("/tmp/vspace_layer.lock");
    ASSERT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_SHARED, &lock), 0);
    ASSERT_EQ(stat("/tmp/vspace_layer.lock", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    DRAVVirtualSpaceLayerUnlock(&lock);
}
