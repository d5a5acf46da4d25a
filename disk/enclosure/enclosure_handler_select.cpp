/*
 * Writes the /dev path of the first valid handler in an enclosure's chain, whose head is part of
 * the record itself.
 */
#include <cstdio>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureHandlerSelect(const ENCLOSURE_INFO *pInfo, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(pInfo != nullptr, "((void *)0) != pInfo") ||
        !QLIBC_CHECK_ARG(szBuf != nullptr, "((void *)0) != szBuf") ||
        !QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf"))
        return -1;
    for (const ENCLOSURE_HANDLER *h = &pInfo->handler; h != nullptr; h = h->next) {
        if (h->valid != 1) continue;
        // The precision stops the read at the field's end even when szSesNode holds no NUL.
        int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "/dev/%.*s",
                         static_cast<int>(sizeof(h->szSesNode)), h->szSesNode);
        if (n < 0 || n >= cbBuf) return QLIBC_FAIL(QLIBC_E_BUFFER);
        return 0;
    }
    return QLIBC_FAIL(QLIBC_E_NOTFOUND);
}
