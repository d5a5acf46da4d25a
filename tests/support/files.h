// Small file helpers for tests: they throw (through gtest failures) rather than
// return codes, since a fixture that cannot be written makes the test void.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

void MakeDirs(const std::string &path);
void WriteFile(const std::string &path, const std::string &content, mode_t mode = 0644);
// The permission bits of the entry itself (a link not followed); a missing entry fails the test.
mode_t ModeOf(const std::string &path);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
// The inode number of what path names (links followed), 0 when nothing is there.
ino_t Inode(const std::string &path);
std::vector<std::string> ReadLines(const std::string &path);
// Every path below root, relative and sorted, links marked " ->"; nothing for
// a missing root.
std::vector<std::string> ListTree(const std::string &root);
// The target of the symbolic link at path, "(none)" without one.
std::string LinkOf(const std::string &path);
// A symbolic link at path to target in place of what is there, parents made.
void PlantLink(const std::string &target, const std::string &path);
// The bytes of a golden file written as hex pairs with "#" comments.
std::string ReadHexFile(const std::string &path);

// Writes key="value" lines, in the given order, as the appliance's files hold them.
void WriteKeyValues(const std::string &path,
                    const std::vector<std::pair<std::string, std::string>> &pairs);

// The 32-bit word in host order at off of a file's or record's bytes, and its change.
inline uint32_t Word(const std::string &bytes, size_t off) {
    uint32_t w = 0;
    memcpy(&w, bytes.data() + off, sizeof(w));
    return w;
}
inline void PutWord(std::string *bytes, size_t off, uint32_t w) {
    memcpy(bytes->data() + off, &w, sizeof(w));
}

}  // namespace testsupport
