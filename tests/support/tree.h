// A tree of files as a test compares it: every entry under some roots with its
// kind, permission bits and bytes (or link target), and what differs between two.
#pragma once

#include <sys/types.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TreeEntry {
    char kind;  // 'f' regular file, 'd' directory, 'l' symbolic link
    mode_t mode;
    std::string data;  // a file's bytes, a link's target
    bool operator==(const TreeEntry &) const = default;
};
using Tree = std::map<std::string, TreeEntry>;

// Every entry under the roots (the roots themselves included; a missing root adds
// nothing).
Tree SnapshotTree(const std::vector<std::string> &roots);

// One change of a tree: a file with its bytes and mode, a directory, or nothing.
struct TreeChange {
    std::string path;
    char kind;  // 'f', 'd', or '-' for removed (with everything under it)
    std::string data = "";
    mode_t mode = 0644;
};
TreeChange File(const std::string &path, const std::string &data, mode_t mode = 0644);
TreeChange Dir(const std::string &path, mode_t mode = 0755);
TreeChange Gone(const std::string &path);

// Writes the changes onto the real file system (parents made as needed).
void ApplyToDisk(const std::vector<TreeChange> &changes);
// Brings the real file system under the roots back to the tree: what it lacks is
// removed, what differs or is missing is written again.
void ResetTree(const Tree &want, const std::vector<std::string> &roots);
// The tree with the changes applied.
Tree Applied(Tree tree, const std::vector<TreeChange> &changes);

// A readable account of how got differs from want; empty when they are equal.
std::string TreeDiff(const Tree &want, const Tree &got);
// The same as a list of changes from base to got, in the form of a golden dump.
std::string TreeDump(const Tree &base, const Tree &got);

// What a copy carries of an entry besides its kind, mode and bytes.
struct TreeStamp {
    uid_t uid;
    gid_t gid;
    long long atimeNs, mtimeNs;  // access and modification time in nanoseconds
    bool operator==(const TreeStamp &) const = default;
};
using Stamps = std::map<std::string, TreeStamp>;

// The tree below root keyed by paths relative to it ("." the root itself), so
// that a copy elsewhere compares with its source.
Tree RelativeTree(const std::string &root);
// The owners and times of the same entries (links not followed); take them
// before reading the files when atimes count.
Stamps RelativeStamps(const std::string &root);
// A readable account of how got differs from want; empty when they are equal.
std::string StampsDiff(const Stamps &want, const Stamps &got);

// The entries of a relative tree (or its stamps) that are no side files
// ("@eaDir" and below, "._" files): an ext destination has its "@eaDir"
// folders prepared even when nothing is carried into them.
template <typename Map>
Map WithoutSideFiles(Map m) {
    for (auto it = m.begin(); it != m.end();) {
        const std::string &p = it->first;
        bool side = p == "@eaDir" || p.rfind("@eaDir/", 0) == 0 ||
                    p.find("/@eaDir") != std::string::npos || p.rfind("._", 0) == 0 ||
                    p.find("/._") != std::string::npos;
        it = side ? m.erase(it) : std::next(it);
    }
    return m;
}

}  // namespace testsupport
