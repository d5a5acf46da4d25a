// The guard that raises the effective uid to root for a step and puts it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/euid.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

namespace {

constexpr uid_t kNobody = 65534;

// What the failure hook of the last guard was told.
qlibc::EuidStep g_step;
uid_t g_uid;
int g_err;
void Note(qlibc::EuidStep step, uid_t uid, int err) {
    g_step = step;
    g_uid = uid;
    g_err = err;
}

// The effective uid of a program run for a user (the real and saved ones stay root).
TEST(RootEuid, RaisesForItsLifeAndPutsBack) {
    EXPECT_EQ(0, testsupport::InChild([] {
                  if (seteuid(kNobody) != 0) return 10;
                  {
                      qlibc::RootEuid root;
                      if (geteuid() != 0) return 1;
                      if (!root.Root() || !root.Raised()) return 2;
                      errno = ENOSPC;
                  }
                  if (geteuid() != kNobody) return 3;
                  if (errno != ENOSPC) return 4;  // the step's errno outlives the guard
                  {
                      qlibc::RootEuid notAsked(false);
                      if (geteuid() != kNobody || notAsked.Root() || notAsked.Raised()) return 5;
                  }
                  return 0;
              }));
    // Already root: nothing changes, nothing is put back.
    {
        qlibc::RootEuid root;
        EXPECT_TRUE(root.Root());
        EXPECT_FALSE(root.Raised());
    }
    EXPECT_EQ(geteuid(), 0u);
}

// A process that gave up root for good: the raise fails, is told to the hook or
// logged at the caller's place, and nothing is put back.
TEST(RootEuid, AFailedRaiseIsToldOrLogged) {
    EXPECT_EQ(0, testsupport::InChild([] {
                  if (setresuid(kNobody, kNobody, kNobody) != 0) return 10;
                  {
                      qlibc::RootEuid root(true, Note);
                      if (root.Root() || root.Raised()) return 1;
                      if (g_step != qlibc::EuidStep::kRaise || g_uid != 0 || g_err != EPERM)
                          return 2;
                  }
                  if (geteuid() != kNobody) return 3;
                  testsupport::LogCapture log;
                  { qlibc::RootEuid root; }
                  return log.Has("root_euid_test\\.cpp:[0-9]+ Fail to seteuid\\(0\\)\\.") ? 0 : 4;
              }));
}

}  // namespace
