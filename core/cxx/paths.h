// Paths as text: how one path stands to another, without asking the machine.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "core/cxx/text.h"

#pragma GCC visibility push(default)

namespace qlibc {

// Whether the path is the directory or lies below it: the first cbDir bytes of
// the path are the directory's, followed by '/' or the end.
inline bool PathIsAtOrBelow(const char *szPath, const char *szDir, size_t cbDir) {
    return strncmp(szPath, szDir, cbDir) == 0 && (szPath[cbDir] == '/' || szPath[cbDir] == '\0');
}

// A path cut before its last component, the one rule for every caller:
// trailing '/' are no part of the last component, and the parent is what
// stands before the '/' ahead of it, those '/' dropped, or "/" where only they
// are there; a path without a '/' before its last component has the parent "".
//   "/a/b", "/a/b/", "/a//b" -> {"/a", "b"}   "/a" -> {"/", "a"}
//   "a/b" -> {"a", "b"}   "b" -> {"", "b"}   "/" -> {"/", ""}   "" -> {"", ""}
// Both are views into the path.
struct PathCut {
    std::string_view parent;
    std::string_view name;
};

inline PathCut CutLast(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {std::string_view(), path};
    std::string_view parent = path.substr(0, slash);
    while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
    return {parent.empty() ? path.substr(0, 1) : parent, path.substr(slash + 1)};
}

// A path's components in order, the one split for every caller: doubled,
// leading and trailing '/' make no empty part, and "." and ".." are parts
// like any other, for the caller to judge (a walk refuses them, a check
// counts them). Views into the path, so a part's place in it is known.
//   "/a//b/" -> {"a", "b"}   "a/./.." -> {"a", ".", ".."}   "/", "" -> {}
inline std::vector<std::string_view> Parts(std::string_view path) {
    return Fields(path, "/");
}

}  // namespace qlibc

#pragma GCC visibility pop
