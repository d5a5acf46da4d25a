#include <cctype>
#include <cstring>

#include "core/file/file_internal.h"

namespace qlibc::file {
namespace {

bool IsSpace(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

bool IsSectionHeader(std::string_view line) {
    if (line.empty() || line.front() != '[') return false;
    for (size_t i = line.size() - 1; i > 0; --i) {
        if (line[i] == ']') return true;
        if (!IsSpace(line[i])) return false;
    }
    return false;
}

bool NamesSection(std::string_view line, std::string_view name) {
    if (line.size() < name.size() + 2 || line.front() != '[' ||
        line.substr(1, name.size()) != name || line[name.size() + 1] != ']')
        return false;
    for (char c : line.substr(name.size() + 2))
        if (!IsSpace(c)) return false;
    return true;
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
        if (int code = PutPair(fp, format, s.key, s.value)) return code;
    }
    return 0;
}

int LoadSection(const char *szFile, const char *szSection, SzHashPtr *hash) {
    hash->reset(QLIBCSzHashAlloc(1024));
    if (*hash == nullptr) return -1;
    return QLIBCFileGetSection(szFile, szSection, InOut(*hash));
}

}  // namespace qlibc::file
