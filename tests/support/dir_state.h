// What a test checks of the files around a rewritten file: the names in its folder
// and the identity, owner and mode of the file itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> DirNames(const std::string &dir);
// Those of them that begin with the prefix.
std::vector<std::string> NamesWith(const std::string &dir, const std::string &prefix);

struct FileId {
    ino_t ino;
    uid_t uid;
    gid_t gid;
    mode_t mode;  // permission bits with the set-id and sticky bits
};
FileId StatFile(const std::string &path);

}  // namespace testsupport
