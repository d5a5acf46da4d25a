// A file system in user space that an account serves, as its mount helper
// would mount it (allow_other) on a folder of the account's: its daemon a
// forked child that dropped to the account, its root a folder that claims
// root's owner and mode 0755 and holds nothing, so that only the file
// system's kind tells it from a folder of root's.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/fork_child.h"
#include "support/planted.h"

namespace testsupport {

class AccountFuse {
  public:
    // Mounts at the folder at (which the account owns). Mounted() says
    // whether it is there, Why() why not (this machine has no FUSE).
    explicit AccountFuse(std::string at, uid_t uid = kAccount);
    ~AccountFuse();
    AccountFuse(const AccountFuse &) = delete;
    AccountFuse &operator=(const AccountFuse &) = delete;

    bool Mounted() const { return mounted_; }
    const std::string &Why() const { return why_; }

  private:
    std::string at_;
    bool mounted_ = false;
    std::string why_;
    std::unique_ptr<RunningChild> daemon_;
};

}  // namespace testsupport
