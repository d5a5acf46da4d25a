#include "core/file/file_internal.h"

int QLIBCFileLineKeyMatch(char *line, const char *szKey) {
    if (line == nullptr || szKey == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    std::string_view text(line);
    if (qlibc::file::IsCommentLine(text)) return 0;
    qlibc::file::KeyField field = qlibc::file::SplitKey(text);
    if (!field.found) return 0;
    bool equal = field.key == szKey;
    // Callers rely on the line being cut where its key ends.
    if (field.hasEquals) line[field.raw.size()] = '\0';
    return equal ? 1 : 0;
}
