// Paths as text: how one path stands to another, without asking the machine.
#pragma once

#include <cstring>

#pragma GCC visibility push(default)

namespace qlibc {

// Whether the path is the directory or lies below it: the first cbDir bytes of
// the path are the directory's, followed by '/' or the end.
inline bool PathIsAtOrBelow(const char *szPath, const char *szDir, size_t cbDir) {
    return strncmp(szPath, szDir, cbDir) == 0 && (szPath[cbDir] == '/' || szPath[cbDir] == '\0');
}

}  // namespace qlibc

#pragma GCC visibility pop
