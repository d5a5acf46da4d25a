#include <cstdio>
#include <string>

#include "core/file/file_internal.h"

namespace {

// The pair as the format writes it.
std::string PairText(const char *szFormat, const char *szKey, const char *szValue) {
    const int cb = snprintf(nullptr, 0, szFormat, szKey, szValue);
    if (cb < 0) return {};
    std::string text(static_cast<size_t>(cb) + 1, '\0');
    (void)snprintf(text.data(), text.size(), szFormat, szKey, szValue);
    text.resize(static_cast<size_t>(cb));
    return text;
}

// Whether the pair's text leaves a line whose last byte before any white space is a
// backslash: Samba's readers (smb.conf, smbinfo.conf) join the next line to it, so
// the next pair or section header would become part of the value.
bool PairJoinsNextLine(std::string_view text) {
    for (std::string_view line : qlibc::Split(text, '\n'))
        if (qlibc::TrimEnd(line, qlibc::kSpaces).ends_with('\\')) return true;
    return false;
}

// Whether Samba and the section readers read the value of the pair's line with the
// double quotes it holds: Samba drops every one at the ends of a value unless one
// remains inside, the readers here one pair around it.
bool PairKeepsQuotes(std::string_view text, std::string_view value) {
    const std::string_view line = text.substr(0, text.find('\n'));
    const size_t eq = line.find('=');
    return eq != std::string_view::npos && qlibc::file::QuotesReadBack(line.substr(eq + 1), value);
}

}  // namespace

int QLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             const char *szValue, const char *szFormat) {
    if (!QLIBC_CHECK_ARG(szFile != nullptr, "((void *)0) != szFile") ||
        !QLIBC_CHECK_ARG(szSection != nullptr, "((void *)0) != szSection") ||
        !QLIBC_CHECK_ARG(szKey != nullptr, "((void *)0) != szKey") ||
        !QLIBC_CHECK_ARG(szValue != nullptr, "((void *)0) != szValue") ||
        !QLIBC_CHECK_ARG(szFormat != nullptr, "NULL != szFormat"))
        return -1;
    // A format the section writer refuses is its to report; the pair's line is only
    // looked at in one it takes. A value in quotes ends its line in the quote.
    if (QLIBCFileCheckFormat(szFormat) == 1) {
        const std::string text = PairText(szFormat, szKey, szValue);
        if (!QLIBC_CHECK_ARG(!PairJoinsNextLine(text),
                             "the pair's line does not end in \"\\\\\"") ||
            !QLIBC_CHECK_ARG(PairKeepsQuotes(text, szValue),
                             "the pair's line reads back with the value's double quotes"))
            return -1;
    }
    qlibc::SzHashPtr hash;
    int n = qlibc::file::LoadSection(szFile, szSection, &hash);
    if (n < 0) return -1;
    // Only a section with pairs is changed here; QLIBCFileSetSection fills an empty one.
    if (n == 0) return QLIBC_FAIL(QLIBC_E_SECTION);
    if (QLIBCSzHashSetValue(qlibc::InOut(hash), szKey, szValue) < 0) return -1;
    return QLIBCFileSetSection(szFile, szSection, nullptr, hash.get(), szFormat) == 1 ? 0 : -1;
}
