// Captures the library's diagnostics inside the test process through the
// library's log sink, so that a test can assert on the exact texts.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const std::vector<std::string> &Texts() const;
    bool Has(const std::string &pattern) const;  // some text matches the whole regex
    // A test failure for each pattern that no text matches, with what was logged.
    void ExpectHasAll(const std::vector<std::string> &patterns) const;
    void Clear();
};

// Clears the library's recorded error (its code and place), so that a check
// sees what the next call records alone.
void ClearErr();

}  // namespace testsupport
