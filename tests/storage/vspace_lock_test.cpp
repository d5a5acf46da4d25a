// The layer lock file lies in "/tmp": a link there is replaced by root's own
// file, never followed, and a file of root's found there keeps its content;
// the lock file is root's alone, so that no account can hold it.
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
    ASSERT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, &lock), 0);
    EXPECT_EQ(testsupport::ReadFile("/tmp/target"), "kept");
    EXPECT_EQ(testsupport::ReadFile("/tmp/vspace_layer.lock"), "");
    DRAVVirtualSpaceLayerUnlock(&lock);
    unlink("/tmp/vspace_layer.lock");
    // One of an earlier version, which others could open, is made root's alone.
    testsupport::WriteFile("/tmp/vspace_layer.lock", "old", 0644);
    ASSERT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_SHARED, &lock), 0);
    EXPECT_EQ(testsupport::ReadFile("/tmp/vspace_layer.lock"), "old");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/vspace_layer.lock", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    DRAVVirtualSpaceLayerUnlock(&lock);
    unlink("/tmp/vspace_layer.lock");
    ASSERT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_SHARED, &lock), 0);
    ASSERT_EQ(lstat("/tmp/vspace_layer.lock", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    DRAVVirtualSpaceLayerUnlock(&lock);
}
