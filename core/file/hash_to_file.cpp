#include "core/file/file_internal.h"

int QLIBCSzHashToFile(FILE *fp, const char *szSection, const QLIBSZHASH *pHash,
                      const char *szFormat) {
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    if (qlibc::file::CheckSectionInput(szSection, pHash, szFormat) != 0) return -1;
    if (int code = qlibc::file::WriteSection(fp, szSection, pHash, szFormat)) {
        QLIBC_ERR(code);
        return -1;
    }
    return 0;
}
