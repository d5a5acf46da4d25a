/*
 * Offers the header test for text bounded by len, without needing a NUL.
 */
#include "core/file/file_internal.h"

int QLIBCFileIsSectionLine(const char *line, int len) {
    if (line == nullptr || len <= 0) return 0;
    return qlibc::file::IsSectionHeader(std::string_view(line, static_cast<size_t>(len))) ? 1 : 0;
}
