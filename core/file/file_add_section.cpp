#include <fcntl.h>
#include <unistd.h>

#include "core/cxx/dirs.h"
#include "core/file/file_internal.h"

using namespace qlibc::file;

namespace {

// The file for reading and appending, made when missing. A fixed file in a
// shared folder is opened as root's own: what an account planted at the name
// is taken away and root's made in its place, never written through.
FILE *OpenAppending(const char *szFile) {
    FilePlace place;
    if (PlaceOfFile(szFile, &place) != 0) return nullptr;
    if (!place.Fixed()) return OpenStream(szFile, "a+");
    return Unlocked(OpenRootStream(szFile, place, O_RDWR | O_APPEND, "a+"));
}

}  // namespace

int QLIBCFileAddSection(const char *szFile, const char *szSection, const QLIBSZHASH *pHash,
                        const char *szFormat) {
    if (szFile == nullptr || szSection == nullptr || pHash == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // Checked before the file is touched: the section is appended in place.
    if (CheckSectionInput(szSection, pHash, szFormat) != 0) return -1;
    FilePtr fp(OpenAppending(szFile));
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    LineReader reader(fp.get());
    std::string_view line;
    bool empty = true;
    while (reader.Next(&line)) {
        empty = false;
        if (NamesSection(line, szSection)) return 0;
    }
    if (reader.Failed()) return QLIBC_FAIL(QLIBC_E_READ);
    // A blank line before the section, and never a header run on from a last line.
    int code = empty || !reader.LastHadNewline() ? PutText(fp.get(), "\n") : 0;
    if (code == 0) code = WriteSection(fp.get(), szSection, pHash, szFormat);
    // What is appended only counts as written once it is flushed and synced.
    if (code == 0 && (fflush(fp.get()) != 0 || fsync(fileno(fp.get())) != 0)) code = QLIBC_E_WRITE;
    if (code == 0 && fclose(fp.release()) != 0) code = QLIBC_E_WRITE;
    if (code != 0) return QLIBC_FAIL(code);
    return 1;
}
