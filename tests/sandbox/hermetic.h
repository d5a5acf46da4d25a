// Trees that a test lays itself: what the host has installed there, or installs
// while the test runs, is hidden, so that only what the test's fixture writes
// is found. The sandbox does it for a command (--hermetic DIR); a test that
// compares such a tree does it at its start (testsupport::Hermetic), as it runs
// alone in its own sandbox.
#pragma once

#include <string>

namespace sandbox {

// An empty tmpfs over dir below root ("" for the running system), dir made
// where it is missing. An emptied "/etc" keeps only what every program looks
// up there: the super-user's account and group, nothing of the host's. The
// text of what failed, or "".
std::string LayHermetic(const std::string &root, const std::string &dir);

}  // namespace sandbox
