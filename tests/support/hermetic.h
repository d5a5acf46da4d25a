// The roots a tree-comparing test snapshots, laid by the test alone: each tree
// an empty tmpfs for the rest of the test's sandbox (an emptied "/etc" with the
// super-user's account, see sandbox/hermetic.h), each absent root removed with
// all below it; so nothing the host has installed there, or installs
// meanwhile, shows in a result.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct HermeticRoots {
    std::vector<std::string> trees;   // there, empty
    std::vector<std::string> absent;  // not there until the fixture or a step makes them

    // First thing in the test, before its fixture is written.
    void Lay() const;
    // Every root, trees first, as the snapshots take them.
    operator std::vector<std::string>() const;
};

}  // namespace testsupport
