// The storage locks between programs: semaphores named by lock files, given
// back when their holder dies; the working folder under "/tmp".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "drav_space.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"

// Takes storage locks by number and checks what a caller gets back: an id to unlock with, or -1
// and an error code for an unknown number or a wait that ran out. A child process then holds a
// lock and is killed, after which the parent must be able to take it. The second test spoils the
// folder of the lock files by mode, owner and link in turn, and each time expects a directory of
// root's there again.
TEST(SpaceLock, TakeTimeOutAndDeadHolder) {
    testsupport::Appliance appliance;
    EXPECT_EQ(DRAVSpaceLock(0x800, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVSpaceLockPathGet(0x800), nullptr);
    EXPECT_STREQ(DRAVSpaceLockPathGet(0x80), "/tmp/space/lock/action_service.lock");

    int id = DRAVSpaceLock(0x2, 2);
    ASSERT_GE(id, 0);
    struct semid_ds ds {};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DRAVSpaceLock(0x2, 2), -1) << "held: SEM_UNDO makes no second take";
    EXPECT_EQ(QLIBCErrGet(), 0x2E00);
    // The timeout is 2 seconds; the bound of 1900 ms proves the call waited and leaves 100 ms for
    // timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    DRAVSpaceUnlock(id);

    // A holder that is killed gives the lock back.
    testsupport::RunningChild holder([](testsupport::ChildSteps &steps) {
        if (DRAVSpaceLock(0x1, -1) < 0) return 1;
        steps.Ready();
        // The child never unlocks, so its death is what frees the lock.
        pause();
        return 0;
    });
    ASSERT_TRUE(holder.Ready());
    EXPECT_EQ(DRAVSpaceLock(0x1, 1), -1) << "the child holds it";
    EXPECT_EQ(holder.Kill(), 128 + SIGKILL);
    int again = DRAVSpaceLock(0x1, 2);
    EXPECT_GE(again, 0);
    DRAVSpaceUnlock(again);
}

TEST(SpaceLock, WorkingFolder) {
    testsupport::Appliance appliance;
    rmdir("/tmp/space/lock");
    rmdir("/tmp/space");
    mode_t old = umask(022);
    ASSERT_EQ(DRAVSpaceTmpFolderCreate(), 0);
    // Setting the old mask returns the one in force, so one call both restores and checks it.
    EXPECT_EQ(umask(old), 022u) << "the umask is left alone";
    struct stat st;
    ASSERT_EQ(stat("/tmp/space", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(chmod("/tmp/space", 0777), 0);
    ASSERT_EQ(DRAVSpaceTmpFolderCreate(), 0);
    ASSERT_EQ(stat("/tmp/space", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "others may not write it";
    // What is not root's own folder is taken away and the folder made anew:
    // every program finds the locks by these names.
    ASSERT_EQ(chown("/tmp/space", 1000, 1000), 0);
    EXPECT_EQ(DRAVSpaceTmpFolderCreate(), 0) << "not root's";
    ASSERT_EQ(lstat("/tmp/space", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(rmdir("/tmp/space"), 0);
    testsupport::MakeDirs("/tmp/elsewhere/lock");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/space"), 0);
    // No create call comes first: taking the lock has to replace the link itself.
    int id = DRAVSpaceLock(0x2, 1);
    EXPECT_GE(id, 0) << "a link: the lock in root's own folder";
    DRAVSpaceUnlock(id);
    ASSERT_EQ(lstat("/tmp/space", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The entry "lock" was made above, so a lock file created through the link would show up as a
    // second one.
    EXPECT_EQ(testsupport::ListTree("/tmp/elsewhere"), std::vector<std::string>{"lock"})
        << "nothing made where the link led";
}
