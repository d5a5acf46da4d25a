#include <climits>
#include <cstring>

#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                         int flags) {
    if (szFile == nullptr || szKey == nullptr || flags < 0 ||
        (szValue == nullptr && cbValue != 0)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const std::string_view key(szKey);
    std::string value;
    bool present = false;
    // Only a line that holds the key's bytes can be its line.
    int rc = ReadLinesHolding(szFile, key, [&](std::string_view line) {
        if (IsCommentLine(line)) return Visit::kNext;
        KeyField field = SplitKey(line);
        if (!field.found || field.key != key) return Visit::kNext;
        std::string_view v;
        present = field.hasEquals && ValueOf(field.rest, &v);
        if (present) value.assign(v);
        // Without 0x1 the first line of the key decides, with it the last one.
        return (flags & 0x1) == 0 ? Visit::kStop : Visit::kNext;
    });
    // A file that could not be read to its end must not pass for one without the key.
    if (rc != 0) return QLIBC_FAIL(rc);
    if (!present) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    if (value.size() >= static_cast<size_t>(INT_MAX) ||
        (szValue != nullptr && value.size() + 1 > static_cast<size_t>(cbValue))) {
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    }
    if (szValue != nullptr) memcpy(szValue, value.c_str(), value.size() + 1);
    return static_cast<int>(value.size() + 1);
}
