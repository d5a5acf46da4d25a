#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetPair(const char *szFile, QLIBSZHASH **ppHash) {
    if (szFile == nullptr || ppHash == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    PairStore pairs(ppHash);
    // Section headers hold no '=' and fall out here: all pairs land in one hash.
    int rc = ReadLines(szFile, [&](std::string_view line) {
        return IsCommentLine(line) ? Visit::kNext : pairs.Store(line);
    });
    if (rc > 0) QLIBC_ERR(rc);
    if (rc != 0) return -1;
    return pairs.Count();
}
