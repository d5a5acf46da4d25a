#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat) {
    if (szFile == nullptr || szKey == nullptr || szValue == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // A line break in the key or value would add lines of its own to the file.
    if (!QLIBC_CHECK_ARG(!HasLineBreak(szKey), "((void *)0) == strpbrk(szKey, \"\\r\\n\")") ||
        !QLIBC_CHECK_ARG(!HasLineBreak(szValue), "((void *)0) == strpbrk(szValue, \"\\r\\n\")"))
        return -1;
    const char *format = szFormat != nullptr ? szFormat : "%s=%s\n";

    FilePtr fp;
    struct stat st;
    qlibc::dirs::Place walked;
    int code = OpenOrCreate(
        szFile, "r", &fp, &st, [&](FILE *out) { return PutPair(out, format, szKey, szValue); },
        &walked);
    if (code == kCreated) return 1;
    if (code != 0) return QLIBC_FAIL(code);
    const std::string_view key(szKey);
    LineReader reader(fp.get());
    bool replaced = false;
    // Lines without the key's bytes cannot be its lines: they are copied as they stand.
    code = RewriteLinesHolding(
        &walked, szFile, OwnerOf(st), &reader, key, QLIBC_E_WRITE,
        [&](std::string_view line, FILE *out) {
            KeyField field;
            if (!IsCommentLine(line)) field = SplitKey(line);
            if (!field.found || field.key != key) return PutText(out, line);
            if (replaced) return 0;  // later lines of the key are dropped
            // The line keeps its own key text, blanks and quotes included.
            replaced = true;
            return PutPair(out, format,
                           field.hasEquals ? field.raw : qlibc::WithoutNewline(field.raw, true),
                           szValue);
        },
        [&](FILE *out, const LinesRead &read) {
            if (replaced) return 0;
            int put = read.lastNewline ? 0 : PutText(out, "\n");
            return put == 0 ? PutPair(out, format, szKey, szValue) : put;
        });
    if (code != 0) return QLIBC_FAIL(code);
    return 1;
}
