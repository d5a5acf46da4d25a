/*
 * Joins the items into the caller's buffer, growing it when it is too small, with the separator
 * between them. One pass measures, a second copies; fillers count as empty strings. An empty list
 * returns 0 and leaves the buffer untouched.
 */
#include <climits>
#include <cstring>

#include "core/cxx/log.h"
#include "core/list/list_internal.h"

int QLIBCSzListJoin(const QLIBSZLIST *pList, const char *szSep, char **ppBuf, int *pcbBuf) {
    using namespace qlibc::szlist;
    if (pList == nullptr || szSep == nullptr || ppBuf == nullptr || *ppBuf == nullptr ||
        pcbBuf == nullptr || *pcbBuf < 0) {
        QLIBC_LOG(LOG_ERR, "Parameter error");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (pList->nItem == 0) return 0;
    size_t cbSep = strlen(szSep);
    // Counts a separator after the last item as well: "ab" and "c" with ", " give 1 + 4 + 3 = 8,
    // though the text "ab, c" fills only 6 bytes.
    int64_t cbNeed = 1;
    for (int i = 0; i < pList->nItem && cbNeed <= INT_MAX; ++i)
        cbNeed += static_cast<int64_t>(strlen(Item(pList, i)) + cbSep);
    if (cbNeed > INT_MAX) {
        QLIBC_LOG(LOG_ERR, "Out of memory!!");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    if (*pcbBuf < cbNeed) {
        // QLIBCRealloc frees the old block when it fails: the caller must not keep it.
        *ppBuf = static_cast<char *>(QLIBCRealloc(*ppBuf, static_cast<int>(cbNeed)));
        if (*ppBuf == nullptr) {
            *pcbBuf = 0;
            QLIBC_LOG(LOG_ERR, "Out of memory!!");
            return -1;
        }
        *pcbBuf = static_cast<int>(cbNeed);
    }
    char *p = *ppBuf;
    memset(p, 0, static_cast<size_t>(*pcbBuf));
    for (int i = 0; i < pList->nItem; ++i) {
        const char *sz = Item(pList, i);
        size_t len = strlen(sz);
        memcpy(p, sz, len);
        memcpy(p + len, szSep, cbSep);
        p += len + cbSep;
    }
    *(p - cbSep) = '\0';
    // This is the measured size, 8 in that example, not the length of the text.
    return static_cast<int>(cbNeed);
}
