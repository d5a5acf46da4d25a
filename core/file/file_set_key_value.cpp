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
    int code = OpenOrCreate(szFile, "r", &fp, &st,
                            [&](FILE *out) { return PutPair(out, format, szKey, szValue); });
    if (code == kCreated) return 1;
    if (code != 0) return QLIBC_FAIL(code);
    Rewrite rw;
    if ((code = rw.Open(szFile, OwnerOf(st))) != 0) return QLIBC_FAIL(code);
    const std::string_view key(szKey);
    LineReader reader(fp.get());
    std::string_view line;
    bool replaced = false;
    bool empty = true;
    while (reader.Next(&line)) {
        empty = false;
        KeyField field;
        if (!IsCommentLine(line)) field = SplitKey(line);
        if (!field.found || field.key != key) {
            code = PutText(rw.Stream(), line);
        } else if (!replaced) {
            // The line keeps its own key text, blanks and quotes included.
            replaced = true;
            code = PutPair(rw.Stream(), format,
                           field.hasEquals ? field.raw : WithoutNewline(field.raw, true), szValue);
        }  // later lines of the key are dropped
        if (code != 0) return QLIBC_FAIL(code);
    }
    if (reader.Failed()) return QLIBC_FAIL(QLIBC_E_WRITE);
    if (!replaced) {
        if (!empty && !reader.LastHadNewline()) code = PutText(rw.Stream(), "\n");
        if (code == 0) code = PutPair(rw.Stream(), format, szKey, szValue);
    }
    if (code == 0) code = rw.Commit();
    if (code != 0) return QLIBC_FAIL(code);
    return 1;
}
