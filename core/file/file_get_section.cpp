#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetSection(const char *szFile, const char *szSection, QLIBSZHASH **ppHash) {
    if (szFile == nullptr || szSection == nullptr || ppHash == nullptr) {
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
    bool inside = false;
    bool found = false;
    bool stopped = false;
    while (reader.Next(&line)) {
        if (!line.empty() && line.front() == '[') {
            // Only the first section of the name is read; any '[' line ends its body.
            if (found) {
                stopped = true;
                break;
            }
            inside = found = NamesSection(line, szSection);
            continue;
        }
        // Comment lines are not set apart here: "#key=value" is a pair of key "#key".
        if (!inside || !SplitPair(line, &k, &v)) continue;
        key.assign(k);
        value.assign(v);
        if (QLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0) return -1;
    }
    if (!stopped && reader.Failed()) {
        QLIBC_ERR(QLIBC_E_READ);
        return -1;
    }
    if (!found) return 0;
    return *ppHash != nullptr ? (*ppHash)->nItem : 0;
}
