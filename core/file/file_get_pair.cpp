#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetPair(const char *szFile, QLIBSZHASH **ppHash) {
    if (szFile == nullptr || ppHash == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    FilePtr fp(OpenStream(szFile, "r"));
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    LineReader reader(fp.get());
    std::string_view line, k, v;
    std::string key, value;
    // Section headers hold no '=' and fall out here: all pairs land in one hash.
    while (reader.Next(&line)) {
        if (IsCommentLine(line) || !SplitPair(line, &k, &v)) continue;
        key.assign(k);
        value.assign(v);
        if (QLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0) return -1;
    }
    if (reader.Failed()) {
        QLIBC_ERR(QLIBC_E_READ);
        return -1;
    }
    return *ppHash != nullptr ? (*ppHash)->nItem : 0;
}
