// Where the writers reach a stored file: through its folder opened as root's
// way opens it, so that no folder on the way that an account can change leads
// the write elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/cxx/text.h"
#include "core/file/file_internal.h"

namespace qlibc::file {
namespace {

// Whether the way to an absolute path passes such a folder, looked at from "/"
// without following a link, up to the first part that is a link, missing or
// not a folder. One lstat a part: the answer only chooses the careful way,
// and an account that could change a part before the shared folder could as
// well have put a link there, which ends the look the same way.
bool PassesShared(std::string_view parent) {
    std::string way = "/";
    struct stat st;
    if (lstat(way.c_str(), &st) != 0) return false;
    if (dirs::IsSharedFolder(st)) return true;
    for (std::string_view part : Parts(parent)) {
        if (way.size() > 1) way += '/';
        way += part;
        if (lstat(way.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (dirs::IsSharedFolder(st)) return true;
    }
    return false;
}

}  // namespace

bool InSharedFolder(std::string_view path) {
    return !path.empty() && path[0] == '/' && PassesShared(CutLast(path).parent);
}

int PlaceOfFile(const char *szPath, FilePlace *pPlace) {
    pPlace->dir.Reset();
    pPlace->name.clear();
    pPlace->shared = false;
    if (szPath[0] != '/') return 0;
    // Every folder on the way root's and no one else's to change, or sticky:
    // a link, or a folder an account made, is refused (logged there).
    if (!dirs::OpenRootParent(szPath, pPlace)) return QLIBC_E_OPEN;
    return SettlePlace(pPlace);
}

int SettlePlace(FilePlace *pPlace) {
    struct stat st;
    if (fstat(pPlace->dir.Get(), &st) != 0) {
        pPlace->dir.Reset();
        return QLIBC_E_OPEN;
    }
    pPlace->shared = OthersCanWrite(st);
    return 0;
}

AtName WhatIsAt(int dirFd, const char *szName, bool shared, struct stat *pSt) {
    struct stat st;
    if (fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? AtName::kMissing : AtName::kUnknown;
    if (pSt != nullptr) *pSt = st;
    const bool roots = st.st_uid == 0;
    if (roots && S_ISREG(st.st_mode) && st.st_nlink == 1) return AtName::kRootsOwn;
    if (roots && S_ISDIR(st.st_mode)) return AtName::kRootsDir;
    return shared ? AtName::kPlanted : AtName::kOther;
}

mode_t FixedFileMode() {
    // Never one that another account could write, whatever the umask.
    return 0666 & ~qlibc::Umask() & ~(S_IWGRP | S_IWOTH);
}

FILE *OpenRootStream(const char *szPath, const FilePlace &place, int flags, const char *szMode) {
    if (place.shared && WhatIsAt(place) == AtName::kRootsDir) {
        errno = EISDIR;
        return nullptr;
    }
    // In a folder of root's alone the entry is root's doing, opened as its
    // path would open it.
    Fd fd(place.shared
              ? dirs::OpenRootFile(szPath, flags | O_CREAT, {.mode = FixedFileMode()})
              : Fd(openat(place.dir.Get(), place.name.c_str(), flags | O_CREAT | O_CLOEXEC, 0666)));
    FILE *fp = fd.Ok() ? fdopen(fd.Get(), szMode) : nullptr;
    if (fp != nullptr) (void)fd.Release();  // closed with the stream
    return fp;
}

}  // namespace qlibc::file
