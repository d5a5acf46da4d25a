/*
 * Looks up one key of a section by loading the whole section into a temporary hash and copying the
 * value out.
 */
#include "core/cxx/fixed.h"
#include "core/file/file_internal.h"

int QLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             char *szValue, int cbValue) {
    if (!QLIBC_CHECK_ARG(szFile != nullptr, "((void *)0) != szFile") ||
        !QLIBC_CHECK_ARG(szSection != nullptr, "((void *)0) != szSection") ||
        !QLIBC_CHECK_ARG(szKey != nullptr, "((void *)0) != szKey") ||
        !QLIBC_CHECK_ARG(szValue != nullptr, "((void *)0) != szValue") ||
        !QLIBC_CHECK_ARG(0 < cbValue, "0 < cbValue"))
        return -1;
    qlibc::SzHashPtr hash;
    int n = qlibc::file::LoadSection(szFile, szSection, &hash);
    if (n < 0) return -1;
    // LoadSection gives 0 for an absent section and an empty one alike, so both end as
    // QLIBC_E_SECTION; QLIBC_E_NOTFOUND means that the section has pairs but not this key.
    if (n == 0) return QLIBC_FAIL(QLIBC_E_SECTION);
    const char *value = QLIBCSzHashGetValue(hash.get(), szKey);
    if (value == nullptr) return QLIBC_FAIL(QLIBC_E_NOTFOUND);
    // A value that does not fit is a failure, never a truncation.
    if (!qlibc::CopyWhole(szValue, static_cast<size_t>(cbValue), value))
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}
