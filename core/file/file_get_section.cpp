#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetSection(const char *szFile, const char *szSection, QLIBSZHASH **ppHash) {
    if (szFile == nullptr || szSection == nullptr || ppHash == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    PairStore pairs(ppHash);
    bool inside = false;
    bool found = false;
    // The lines before the section's header are passed over unread: its header holds
    // "[name]", and lines that do not cannot open it. From the header on, every line counts.
    const std::string header = std::string("[") + szSection + "]";
    int rc = ReadLinesOf(
        szFile,
        [&](LineReader *r, std::string_view *line) {
            return found ? r->Next(line) : r->NextLineHolding(header, line);
        },
        [&](std::string_view line) {
            if (!line.empty() && line.front() == '[') {
                // Only the first section of the name is read; any '[' line ends its body.
                if (found) return Visit::kStop;
                inside = found = NamesSection(line, szSection);
                return Visit::kNext;
            }
            // Comment lines are not set apart here: "#key=value" is a pair of key "#key".
            return inside ? pairs.Store(line) : Visit::kNext;
        });
    if (rc > 0) QLIBC_ERR(rc);
    if (rc != 0) return -1;
    if (!found) return 0;
    return pairs.Count();
}
