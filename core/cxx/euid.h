// Raised privileges for a step: the one place where the library changes its
// effective user.
#pragma once

#include <sys/types.h>

#include <source_location>

#pragma GCC visibility push(default)

namespace qlibc {

// Which change of the effective uid failed.
enum class EuidStep { kRaise, kBack };

// The effective uid raised to 0 for the guard's life, when `raise` asks and it is not
// 0 already, and put back when the guard ends, errno kept. A failed change goes to onFailure (the
// step, the uid asked for, errno; errno is also set to it, for a "%m") for the
// caller's own log line; without one it is logged at the caller's place as
// "Fail to seteuid(<uid>).".
class RootEuid {
  public:
    using OnFailure = void (*)(EuidStep step, uid_t uid, int err);
    explicit RootEuid(bool raise = true, OnFailure onFailure = nullptr,
                      std::source_location where = std::source_location::current());
    ~RootEuid();
    RootEuid(const RootEuid &) = delete;
    RootEuid &operator=(const RootEuid &) = delete;
    // Whether the process runs as root for the guard's life (it did, or the raise worked).
    bool Root() const { return saved_ == 0 || raised_; }
    // Whether the guard changed the effective uid (and puts it back).
    bool Raised() const { return raised_; }

  private:
    void Failed(EuidStep step, uid_t uid, int err) const;

    uid_t saved_;
    bool raised_ = false;
    OnFailure onFailure_;
    std::source_location where_;
};

}  // namespace qlibc

#pragma GCC visibility pop
