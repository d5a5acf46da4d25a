/*
 * Adds one line to a file, creating the file if missing. With 0x200 and no pattern it appends in
 * place; otherwise it rewrites the file around a target line.
 */
#include <unistd.h>

#include "core/cxx/io.h"
#include "core/file/file_internal.h"

using namespace qlibc::file;

namespace {

// Appends in place; a last line without its newline gets it first, so that the new
// line does not run on from it.
int AppendInPlace(FILE *fp, const struct stat &st, const char *szLine) {
    // Starting as a newline, an empty file gets no extra break.
    char last = '\n';
    if (st.st_size > 0 && !qlibc::PreadExactly(fileno(fp), &last, 1, st.st_size - 1))
        return QLIBC_E_READ;
    if (fseek(fp, 0, SEEK_END) != 0) return QLIBC_E_WRITE;
    int code = last != '\n' ? PutText(fp, "\n") : 0;
    if (code == 0) code = PutLine(fp, szLine);
    // Flush comes first: fsync only covers what stdio has already handed to the kernel.
    if (code == 0 && (fflush(fp) != 0 || fsync(fileno(fp)) != 0)) code = QLIBC_E_WRITE;
    return code;
}

}  // namespace

int QLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags) {
    if (szFile == nullptr || szLine == nullptr || flags < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A break inside szLine would add more than one line.
    if (!QLIBC_CHECK_ARG(!HasLineBreak(szLine), "((void *)0) == strpbrk(szLine, \"\\r\\n\")"))
        return -1;
    FilePtr fp;
    struct stat st;
    int code =
        OpenOrCreate(szFile, "r+", &fp, &st, [&](FILE *out) { return PutLine(out, szLine); });
    // The file was just made with the line already in it.
    if (code == kCreated) return 1;
    if (code != 0) return QLIBC_FAIL(code);
    if (szPattern == nullptr && (flags & 0x200)) {
        if ((code = AppendInPlace(fp.get(), st, szLine)) != 0) return QLIBC_FAIL(code);
        // Released first, so the owner does not close it again and a failing close is still
        // reported.
        if (fclose(fp.release()) != 0) return QLIBC_FAIL(QLIBC_E_WRITE);
        return 1;
    }

    LineReader reader(fp.get());
    // Without a pattern this stays 1, putting the new line at the top.
    long target = 1;  // the new line goes before this line
    if (szPattern != nullptr) {
        long found = 0;
        if ((code = FindLine(&reader, szPattern, flags, &found)) != 0) return QLIBC_FAIL(code);
        if (found == 0) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
        target = (flags & 0x200) ? found + 1 : found;
    }
    if ((code = RewriteAtLine(szFile, st, &reader, target, AtLine::kInsertBefore, szLine)) != 0)
        return QLIBC_FAIL(code);
    return 1;
}
