#include <climits>
#include <cstring>

#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetLine(const char *szFile, const char *szPattern, char *szLine, int cbLine,
                     int flags) {
    if (szFile == nullptr || szPattern == nullptr || szLine == nullptr || cbLine <= 0 ||
        flags < 0) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    MatchScratch scratch;
    std::string found;
    bool matched = false;
    int rc = ReadLines(szFile, [&](std::string_view line) {
        if (!LineMatches(line, szPattern, flags, &scratch)) return Visit::kNext;
        matched = true;
        found.assign(WithoutNewline(line));
        return (flags & 0x1) == 0 ? Visit::kStop : Visit::kNext;
    });
    if (rc != 0) return QLIBC_FAIL(rc);
    if (!matched) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    if (found.size() + 1 > static_cast<size_t>(cbLine)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    memset(szLine, 0, static_cast<size_t>(cbLine));
    memcpy(szLine, found.data(), found.size());
    return static_cast<int>(found.size() + 1);
}
