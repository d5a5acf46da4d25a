/*
 * Tells whether a key's value in a file equals a given text, ignoring case, with the caller's
 * default for a key without a value.
 */
#include <strings.h>

#include "core/file/file_internal.h"

int QLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szText, int dflt) {
    if (szFile == nullptr || szKey == nullptr || szText == nullptr)
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    char szValue[512] = {};
    int r = QLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), 0);
    if (r < 0) {
        const char *where = QLIBCErrGetFile();
        QLIBC_LOG(LOG_DEBUG, "QLIBCFileGetKeyValue(%s) failed [0x%04X %s:%d]", szKey, QLIBCErrGet(),
                  where != nullptr ? where : "", QLIBCErrGetLine());
        return 0;
    }
    // A failed read gives 0 above, not dflt. A value of "" returns 1, its NUL counted, and so is
    // compared.
    if (r == 0) return dflt;
    return strcasecmp(szValue, szText) == 0 ? 1 : 0;
}
