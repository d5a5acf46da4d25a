#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetPair(const char *szFile, QLIBSZHASH **ppHash) {
    if (szFile == nullptr || ppHash == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string_view k, v;
    std::string key, value;
    // Section headers hold no '=' and fall out here: all pairs land in one hash.
    int rc = ReadLines(szFile, [&](std::string_view line) {
        if (IsCommentLine(line) || !SplitPair(line, &k, &v)) return Visit::kNext;
        key.assign(k);
        value.assign(v);
        return QLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0 ? Visit::kFail
                                                                           : Visit::kNext;
    });
    if (rc > 0) QLIBC_ERR(rc);
    if (rc != 0) return -1;
    return *ppHash != nullptr ? (*ppHash)->nItem : 0;
}
