// The system's extended-attribute calls and the place of a file's resource
// fork, as a table of operation functions. The real table calls the kernel and
// names the fork file "%s/rsrc", as the HFS+ driver shows it. The fixture's
// table lets a test volume of another kind play HFS+: a name without a
// namespace ("com.apple.FinderInfo") is kept as "user." and the name (and
// listed back without the "user."), and the fork file is the sibling file
// "%s.rsrc".
#pragma once

#include <sys/types.h>

#include <string>

#pragma GCC visibility push(default)

namespace qlibc::platform {

// As the kernel calls: -1 with errno set on failure.
struct XattrOps {
    ssize_t (*list)(const char *szPath, char *pList, size_t cbList);
    ssize_t (*get)(const char *szPath, const char *szName, void *pValue, size_t cbValue);
    int (*set)(const char *szPath, const char *szName, const void *pValue, size_t cbValue,
               int flags);
    // The fork file of a file's path.
    std::string (*forkPath)(const char *szPath);
};

// The table in force (see core/platform/seam.h).
const XattrOps &Xattr();

}  // namespace qlibc::platform

#pragma GCC visibility pop
