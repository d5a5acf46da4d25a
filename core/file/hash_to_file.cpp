/*
 * Writes an optional header and the hash's pairs to the caller's stream, which stays open; bad
 * input is refused before anything is written.
 */
#include "core/file/file_internal.h"

int QLIBCSzHashToFile(FILE *fp, const char *szSection, const QLIBSZHASH *pHash,
                      const char *szFormat) {
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (qlibc::file::CheckSectionInput(szSection, pHash, szFormat) != 0) return -1;
    if (int code = qlibc::file::WriteSection(fp, szSection, pHash, szFormat))
        return QLIBC_FAIL(code);
    return 0;
}
