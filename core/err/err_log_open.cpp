/*
 * Chooses how a log is opened: plain fopen unless PlaceOfFile reports a fixed place, which goes
 * through OpenRootStream.
 */
#include <fcntl.h>

#include <cstdio>

#include "core/err/err_internal.h"
#include "core/file/file_internal.h"

namespace qlibc::err {

FILE *OpenLog(const char *szPath, bool truncate) {
    file::FilePlace place;
    if (file::PlaceOfFile(szPath, &place) != 0) return nullptr;
    if (!place.Fixed()) return fopen(szPath, truncate ? "we" : "a+e");
    // The open flags and the stdio mode must describe the same access.
    return file::OpenRootStream(szPath, place, truncate ? O_WRONLY | O_TRUNC : O_RDWR | O_APPEND,
                                truncate ? "w" : "a+");
}

}  // namespace qlibc::err
