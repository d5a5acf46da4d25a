// Runs a program as a child of the test, as the appliance's scripts would.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    int status;  // exit status, or 128 + the signal that ended the child
    std::string out;
    std::string err;
};

// argv[0] is the program's path; no shell is involved. cwd empty: the test's own.
ChildResult RunChild(const std::vector<std::string> &argv, const std::string &cwd = "");

}  // namespace testsupport
