/*
 * Recognizes section headers, checks what is about to be written, and writes or loads one section
 * as a hash of pairs. CheckSectionInput has to run before WriteSection, which prints names and
 * pairs as they stand.
 */
#include <cstring>

#include "core/cxx/text.h"
#include "core/file/file_internal.h"

namespace qlibc::file {

bool IsSectionHeader(std::string_view line) {
    // Only trailing blanks are cut, so an indented header is refused; "[]" passes, and a lone "["
    // fails on the size.
    const std::string_view header = TrimEnd(line, kSpaces);
    return header.size() >= 2 && header.front() == '[' && header.back() == ']';
}

bool NamesSection(std::string_view line, std::string_view name) {
    // The size test comes first because it keeps the later indexes in range: for the name "ab" the
    // line needs 4 bytes, and the "]" must be at index 3.
    if (line.size() < name.size() + 2 || line.front() != '[' ||
        line.substr(1, name.size()) != name || line[name.size() + 1] != ']')
        return false;
    return TrimEnd(line.substr(name.size() + 2), kSpaces).empty();
}

int CheckSectionInput(const char *szSection, const QLIBSZHASH *pHash, const char *szFormat) {
    if (QLIBCFileCheckFormat(szFormat) != 1) return QLIBC_FAIL_AS(QLIBC_E_PARAM, QLIBC_E_PARAM);
    // A line break in the name or in a pair would add lines, pairs or sections.
    if (!QLIBC_CHECK_ARG(szSection == nullptr || !HasLineBreak(szSection),
                         "((void *)0) == strpbrk(szSection, \"\\r\\n\")") ||
        !QLIBC_CHECK_ARG(!HashHasLineBreak(pHash), "no \"\\r\" or \"\\n\" in the pairs of pHash"))
        return QLIBC_E_PARAM;
    return 0;
}

int WriteSection(FILE *fp, const char *szSection, const QLIBSZHASH *pHash, const char *szFormat) {
    if (szSection != nullptr && fprintf(fp, "[%s]\n", szSection) < 0) return QLIBC_E_WRITE;
    const char *format = szFormat != nullptr ? szFormat : "%s=%s\n";
    for (int i = 0; pHash != nullptr && i < pHash->nSlot; ++i) {
        const QLIBSZHASHSLOT &s = pHash->slot[i];
        if (s.key == nullptr) continue;
        // The first failed write ends the loop, with the earlier pairs already in the stream.
        if (int code = PutPair(fp, format, s.key, s.value)) return code;
    }
    return 0;
}

int LoadSection(const char *szFile, const char *szSection, SzHashPtr *hash) {
    // The caller's old hash is replaced even when the read below then fails.
    hash->reset(QLIBCSzHashAlloc(1024));
    if (*hash == nullptr) return -1;
    return QLIBCFileGetSection(szFile, szSection, InOut(*hash));
}

}  // namespace qlibc::file
