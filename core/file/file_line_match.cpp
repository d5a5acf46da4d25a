/*
 * Tests a single line by the rules of QLIBCFileGetLine; bad arguments give 0, as a mismatch does.
 */
#include "core/file/file_internal.h"

int QLIBCFileLineMatch(const char *line, const char *szPattern, int flags) {
    if (line == nullptr || szPattern == nullptr || flags < 0)
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    qlibc::file::MatchScratch scratch;
    return qlibc::file::LineMatches(line, szPattern, flags, &scratch) ? 1 : 0;
}
