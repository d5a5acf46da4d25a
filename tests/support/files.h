// Small file helpers for tests: they throw (through gtest failures) rather than
// return codes, since a fixture that cannot be written makes the test void.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

void MakeDirs(const std::string &path);
void WriteFile(const std::string &path, const std::string &content, mode_t mode = 0644);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
std::vector<std::string> ReadLines(const std::string &path);

// Writes key="value" lines, in the given order, as the appliance's files hold them.
void WriteKeyValues(const std::string &path,
                    const std::vector<std::pair<std::string, std::string>> &pairs);

}  // namespace testsupport
