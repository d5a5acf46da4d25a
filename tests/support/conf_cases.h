// Helpers for tests of configuration-file writers: a string hash built from pairs,
// and a runner of golden cases (the file before, an operation, the result, the
// recorded code and the exact bytes after).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/qlibc.h"

namespace testsupport {

using Pairs = std::map<std::string, std::string>;

class TestHash {
  public:
    explicit TestHash(const Pairs &pairs = {});
    ~TestHash();
    TestHash(const TestHash &) = delete;
    TestHash &operator=(const TestHash &) = delete;

    QLIBSZHASH *p;
    Pairs Items() const;
    // The pairs as the section writers put them: in slot order, with the format.
    std::string Lines(const char *format) const;
};

struct GoldenCase {
    const char *name;
    std::optional<std::string> before;  // nullopt: the file is missing
    std::function<int()> op;
    int result = 0;
    std::string after = {};  // "(missing)" when no file is to be there
    int err = 0;             // the recorded code when result <= 0
};

// Runs each case on path: writes `before`, runs the operation and checks result, code
// and content, and that nothing but the file is left in its folder.
void RunGoldenCases(const std::string &path, const std::vector<GoldenCase> &cases);

}  // namespace testsupport
