/*
 * Copies the first line that matches a pattern, or the last one with flag 0x1, into the caller's
 * buffer without its newline. The first callback of ReadLinesOf picks how lines are drawn, the
 * second tests them and says when to stop.
 */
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
    // A line matches byte for byte only where it holds the pattern; a caseless match
    // needs every line upper-cased.
    const bool fCaseless = (flags & 0x400) != 0;
    int rc = ReadLinesOf(
        szFile,
        [&](LineReader *r, std::string_view *line) {
            return fCaseless ? r->Next(line) : r->NextLineHolding(szPattern, line);
        },
        [&](std::string_view line) {
            // A line drawn for holding the pattern may still be a comment, or hold it in the wrong
            // place for 0x2 or 0x4.
            if (!LineMatches(line, szPattern, flags, &scratch)) return Visit::kNext;
            matched = true;
            found.assign(qlibc::WithoutNewline(line));
            return (flags & 0x1) == 0 ? Visit::kStop : Visit::kNext;
        });
    if (rc != 0) return QLIBC_FAIL(rc);
    if (!matched) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    // The NUL counts: a line of 7 bytes needs cbLine 8 and returns 8.
    if (found.size() + 1 > static_cast<size_t>(cbLine)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    memset(szLine, 0, static_cast<size_t>(cbLine));
    memcpy(szLine, found.data(), found.size());
    return static_cast<int>(found.size() + 1);
}
