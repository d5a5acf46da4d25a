#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileRemoveKey(const char *szFile, const char *szKey) {
    if (szFile == nullptr || szKey == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int removed = 0;
    // Lines without the key's bytes cannot be its lines: they are copied as they stand.
    int code = RewriteFileHolding(
        szFile, szKey, QLIBC_E_WRITE,
        [&](std::string_view line, FILE *out) {
            if (!LineHasKey(line, szKey)) return PutText(out, line);
            ++removed;
            return 0;
        },
        // Nothing to change: the file keeps its inode.
        [&](FILE *, const LinesRead &) { return removed == 0 ? kUnchanged : 0; });
    if (code == kUnchanged) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    if (code != 0) return QLIBC_FAIL(code);
    return removed;
}
