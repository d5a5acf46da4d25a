#include "core/file/file_internal.h"

int QLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             const char *szValue, const char *szFormat) {
    if (!QLIBC_CHECK_ARG(szFile != nullptr, "((void *)0) != szFile") ||
        !QLIBC_CHECK_ARG(szSection != nullptr, "((void *)0) != szSection") ||
        !QLIBC_CHECK_ARG(szKey != nullptr, "((void *)0) != szKey") ||
        !QLIBC_CHECK_ARG(szValue != nullptr, "((void *)0) != szValue") ||
        !QLIBC_CHECK_ARG(szFormat != nullptr, "NULL != szFormat"))
        return -1;
    qlibc::SzHashPtr hash;
    int n = qlibc::file::LoadSection(szFile, szSection, &hash);
    if (n < 0) return -1;
    // Only a section with pairs is changed here; QLIBCFileSetSection fills an empty one.
    if (n == 0) return QLIBC_FAIL(QLIBC_E_SECTION);
    if (QLIBCSzHashSetValue(qlibc::InOut(hash), szKey, szValue) < 0) return -1;
    return QLIBCFileSetSection(szFile, szSection, nullptr, hash.get(), szFormat) == 1 ? 0 : -1;
}
