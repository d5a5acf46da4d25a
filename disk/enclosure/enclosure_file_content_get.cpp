#include <cstdio>
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureFileContentGet(const char *szPath, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(szBuf != nullptr, "((void *)0) != szBuf") ||
        !QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf"))
        return -1;
    FILE *f = fopen(szPath, "re");
    if (f == nullptr) {
        QLIBC_LOG(LOG_ERR, "Unable to retrieve file %s", szPath);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // At most the buffer's room of the first line: the attributes are short,
    // and the model texts are recognised by their beginnings.
    if (fgets(szBuf, cbBuf, f) == nullptr) szBuf[0] = '\0';
    fclose(f);
    size_t n = strlen(szBuf);
    while (n > 0 && strchr(" \t\r\n", szBuf[n - 1]) != nullptr) szBuf[--n] = '\0';
    return 0;
}
