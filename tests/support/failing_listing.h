// A listing that fails part way, as a disk with a bad block gives it: the
// test program that links this reads directories through its own readdir
// (the library's calls come here first), which passes every call on, except
// that, while a FailingListing lives, each listing of its directory gives
// the end with errno EIO at its third call (only the first ones, when their
// number is given: a read error that a second listing gets past).
#pragma once

#include <string>

namespace testsupport {

class FailingListing {
  public:
    explicit FailingListing(const std::string &dir, int listings = -1);
    ~FailingListing();
    FailingListing(const FailingListing &) = delete;
    FailingListing &operator=(const FailingListing &) = delete;
    // How many listings of the directory failed so far.
    static int Failed();
};

// The two ways a tree copy cannot take a source whole, for the tables of the
// moves that rest on it: a listing that fails part way, a folder bound inside.
struct UncopyableCase {
    const char *what;
    bool failListing, bindFolder;
};
inline constexpr UncopyableCase kUncopyable[] = {
    {"a listing that fails", true, false},
    {"a folder bound inside", false, true},
};

}  // namespace testsupport
