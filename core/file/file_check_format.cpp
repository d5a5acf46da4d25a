#include <cstring>

#include "core/file/file_internal.h"

int QLIBCFileCheckFormat(const char *szFormat) {
    if (szFormat == nullptr) return 1;
    // "%s" for the key, then '=', then "%s" for the value, then the newline.
    const char *p = strstr(szFormat, "%s");
    if (p != nullptr) p = strchr(p + 2, '=');
    if (p != nullptr) p = strstr(p + 1, "%s");
    if (p != nullptr) p = strchr(p + 2, '\n');
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_BADTEXT, 0);
    return 1;
}
