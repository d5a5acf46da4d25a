/*
 * Cuts a copy of the text at each delimiter byte, pushes the fields to the list and returns their
 * number.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/str/str_internal.h"

namespace qlibc::str {

int Split(const char *sz, const char *szDelim, QLIBSZLIST **ppList, bool fKeepEmpty) {
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(szDelim != nullptr, "((void *)0) != szDelim")) return -1;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    if (!QLIBC_CHECK_ARG(*ppList != nullptr, "((void *)0) != *ppList")) return -1;
    // A copy: the text may lie inside the list, which moves when it grows.
    qlibc::MallocPtr<char> copy(strdup(sz));
    if (copy == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    int nField = 0;
    char *pCursor = copy.get();
    // strsep sets the cursor to NULL with the last field, which ends the loop. "a,,b" gives three
    // fields with fKeepEmpty and two without; an empty text gives one or none.
    while (pCursor != nullptr) {
        char *pField = strsep(&pCursor, szDelim);
        if (!fKeepEmpty && *pField == '\0') continue;
        if (QLIBCSzListPush(ppList, pField) < 0) return -1;
        // Stop before the count would overflow.
        if (nField == INT_MAX) return -1;
        ++nField;
    }
    return nField;
}

}  // namespace qlibc::str
