#include <climits>
#include <cstring>

#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetLine(const char *szFile, const char *szPattern, char *szLine, int cbLine,
                     int flags) {
    if (szFile == nullptr || szPattern == nullptr || szLine == nullptr || cbLine <= 0 ||
        flags < 0) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    FilePtr fp(OpenStream(szFile, "r"));
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    LineReader reader(fp.get());
    MatchScratch scratch;
    std::string_view line;
    std::string found;
    bool matched = false;
    bool stopped = false;
    while (reader.Next(&line)) {
        if (!LineMatches(line, szPattern, flags, &scratch)) continue;
        matched = true;
        found.assign(WithoutNewline(line));
        if ((flags & 0x1) == 0) {
            stopped = true;
            break;
        }
    }
    if (!stopped && reader.Failed()) {
        QLIBC_ERR(QLIBC_E_READ);
        return -1;
    }
    if (!matched) {
        QLIBC_ERR(QLIBC_E_NOTFOUND);
        return 0;
    }
    if (found.size() + 1 > static_cast<size_t>(cbLine)) {
        QLIBC_ERR(QLIBC_E_BUFFER);
        return -1;
    }
    memset(szLine, 0, static_cast<size_t>(cbLine));
    memcpy(szLine, found.data(), found.size());
    return static_cast<int>(found.size() + 1);
}
