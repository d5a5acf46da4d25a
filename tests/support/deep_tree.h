// Trees as deep as paths allow, for the walks that copy, move and remove
// them: made level by level with mkdirat on the descriptor of the level above,
// measured the same way, since no path of the deepest levels fits PATH_MAX
// everywhere; and the limit on open descriptors a walk runs under.
#pragma once

#include <string>

namespace testsupport {

// Below the directory top (made as needed): levels directories each named
// name, one inside the other, and in the deepest a file "leaf" holding
// "bottom". ASSERTs on failure.
void MakeDeepTree(const std::string &top, int levels, const std::string &name = "d");

// The number of levels named name below top, and whether the deepest one holds the
// file "leaf" with "bottom" in it (*pLeaf).
int DeepTreeLevels(const std::string &top, bool *pLeaf, const std::string &name = "d");

// RLIMIT_NOFILE set to n (soft and hard), for a child's body: false when it
// cannot be.
bool LimitDescriptors(unsigned n);

}  // namespace testsupport
