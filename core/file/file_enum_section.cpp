#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileEnumSection(const char *szFile, QLIBSZLIST **ppList) {
    if (szFile == nullptr || ppList == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    FilePtr fp(OpenStream(szFile, "r"));
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    LineReader reader(fp.get());
    std::string_view line;
    std::string name;
    while (reader.Next(&line)) {
        if (!IsSectionHeader(line)) continue;
        if (line.size() >= 1024) {
            QLIBC_LOG(LOG_ERR, "section header of %zu bytes in %s", line.size(), szFile);
            QLIBC_ERR(QLIBC_E_BUFFER);
            return -1;
        }
        std::string_view header = TrimField(line);
        size_t open = header.find('['), close = header.rfind(']');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            continue;
        name.assign(header.substr(open + 1, close - open - 1));
        if (QLIBCSzListPush(ppList, name.c_str()) < 0) return -1;
    }
    if (reader.Failed()) {
        QLIBC_ERR(QLIBC_E_READ);
        return -1;
    }
    return *ppList != nullptr ? (*ppList)->nItem : 0;
}
