#include <unistd.h>

#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileAddSection(const char *szFile, const char *szSection, const QLIBSZHASH *pHash,
                        const char *szFormat) {
    if (szFile == nullptr || szSection == nullptr || pHash == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    // Checked before the file is touched: the section is appended in place.
    if (CheckSectionInput(szSection, pHash, szFormat) != 0) return -1;
    FilePtr fp(OpenStream(szFile, "a+"));
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    LineReader reader(fp.get());
    std::string_view line;
    bool empty = true;
    while (reader.Next(&line)) {
        empty = false;
        if (NamesSection(line, szSection)) return 0;
    }
    if (reader.Failed()) {
        QLIBC_ERR(QLIBC_E_READ);
        return -1;
    }
    // A blank line before the section, and never a header run on from a last line.
    int code = empty || !reader.LastHadNewline() ? PutText(fp.get(), "\n") : 0;
    if (code == 0) code = WriteSection(fp.get(), szSection, pHash, szFormat);
    // What is appended only counts as written once it is flushed and synced.
    if (code == 0 && (fflush(fp.get()) != 0 || fsync(fileno(fp.get())) != 0)) code = QLIBC_E_WRITE;
    if (code == 0 && fclose(fp.release()) != 0) code = QLIBC_E_WRITE;
    if (code != 0) {
        QLIBC_ERR(code);
        return -1;
    }
    return 1;
}
