// The appliance kernel's SMB attribute requests (archive, hidden and system
// bits) on an open descriptor, its hidden-flag system call on a path and its
// permission question about a new share directory, as a table of operation
// functions. This kernel
// knows none of the appliance's request numbers, and on it they may be other
// requests, so the real table issues nothing and answers ENOSYS; the fixture
// records each request in its calls file.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc::platform {

// The file-control requests of the appliance kernel.
inline constexpr int kSmbClearArchive = 0x201;
inline constexpr int kSmbSetArchive = 0x202;
inline constexpr int kSmbSetHidden = 0x203;
inline constexpr int kSmbSetSystem = 0x204;
// The requests of the kernel's hidden-flag system call (403).
inline constexpr int kHiddenOn = 0x203;
inline constexpr int kHiddenOff = 0x206;

struct SmbAttrOps {
    // One request on the open descriptor of szPath (the path only names it in
    // the fixture's record): the kernel's answer, or -1 with errno set.
    int (*fileControl)(int fd, int request, const char *szPath);
    // The hidden-flag system call on a path: the kernel's answer, or -1 with
    // errno set.
    int (*hiddenFlag)(const char *szPath, int request);
    // System call 413 with the path, -1 and 2: positive when a new share
    // directory keeps the permissions it was made with; -1 with errno set.
    int (*keepPermission)(const char *szPath);
};

// The table in force (see core/platform/seam.h).
const SmbAttrOps &SmbAttr();

}  // namespace qlibc::platform

#pragma GCC visibility pop
