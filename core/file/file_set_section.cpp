/*
 * Requires a hash, then leaves the whole change, an optional new name included, to
 * QLIBCFileModifySection with flag 0x1.
 */
#include "core/file/file_internal.h"

int QLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                        const QLIBSZHASH *pHash, const char *szFormat) {
    if (pHash == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return QLIBCFileModifySection(szFile, szSection, szNewName, pHash, 0x1, szFormat);
}
