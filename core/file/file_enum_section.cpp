/*
 * Collects the names in a file's section headers into the caller's list and returns the list's
 * whole count, items from before the call included.
 */
#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileEnumSection(const char *szFile, QLIBSZLIST **ppList) {
    if (szFile == nullptr || ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string name;
    int rc = ReadLines(szFile, [&](std::string_view line) {
        if (!IsSectionHeader(line)) return Visit::kNext;
        if (line.size() >= 1024) {
            QLIBC_LOG(LOG_ERR, "section header of %zu bytes in %s", line.size(), szFile);
            return QLIBC_FAIL_AS(QLIBC_E_BUFFER, Visit::kFail);
        }
        std::string_view header = TrimField(line);
        size_t open = header.find('['), close = header.rfind(']');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            return Visit::kNext;
        // The first '[' and the last ']' bound the name: "[a]b]" gives "a]b", from positions 0 and
        // 4.
        name.assign(header.substr(open + 1, close - open - 1));
        return QLIBCSzListPush(ppList, name.c_str()) < 0 ? Visit::kFail : Visit::kNext;
    });
    // Only a positive rc is a code still to be recorded here.
    if (rc > 0) QLIBC_ERR(rc);
    if (rc != 0) return -1;
    return *ppList != nullptr ? (*ppList)->nItem : 0;
}
