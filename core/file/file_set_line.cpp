/*
 * Replaces the line that a pattern finds in a file, or creates the file with the new line when
 * there is none. The search yields a line number, which the rewrite then uses on the same reader.
 */
#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags) {
    if (szFile == nullptr || szPattern == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (szNewLine != nullptr &&
        !QLIBC_CHECK_ARG(!HasLineBreak(szNewLine), "((void *)0) == strpbrk(szNewLine, \"\\r\\n\")"))
        return -1;
    FilePtr fp;
    struct stat st;
    int code = OpenOrCreate(szFile, "r", &fp, &st, [&](FILE *out) {
        // With a null new line the created file stays empty, and the call still returns 1.
        return szNewLine != nullptr ? PutLine(out, szNewLine) : 0;
    });
    if (code == kCreated) return 1;
    if (code != 0) return QLIBC_FAIL(code);
    LineReader reader(fp.get());
    long target = 0;
    if ((code = FindLine(&reader, szPattern, flags, &target)) != 0) return QLIBC_FAIL(code);
    // Zero means no line matched; this returns 0, apart from the negative results of real
    // failures.
    if (target == 0) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    if ((code = RewriteAtLine(szFile, st, &reader, target, AtLine::kReplace, szNewLine)) != 0)
        return QLIBC_FAIL(code);
    return 1;
}
