#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/err/err_internal.h"
#include "core/file/file_internal.h"

namespace qlibc::err {

FILE *OpenLog(const char *szPath, bool truncate) {
    file::FilePlace place;
    if (file::PlaceOfFile(szPath, &place) != 0) return nullptr;
    if (!place.Fixed()) return fopen(szPath, truncate ? "we" : "a+e");
    if (file::WhatIsAt(place) == file::AtName::kRootsDir) {
        errno = EISDIR;
        return nullptr;
    }
    const int flags = O_CREAT | (truncate ? O_WRONLY | O_TRUNC : O_RDWR | O_APPEND);
    Fd fd(dirs::OpenRootFile(szPath, flags, {.mode = file::FixedFileMode()}));
    FILE *fp = fd.Ok() ? fdopen(fd.Get(), truncate ? "w" : "a+") : nullptr;
    if (fp != nullptr) (void)fd.Release();  // the stream's now
    return fp;
}

}  // namespace qlibc::err
