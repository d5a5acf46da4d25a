/*
 * Splits "key=value" at the first '=', trims both sides and pushes the key, then the value.
 */
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"

int QLIBCStrSepPair(const char *sz, QLIBSZLIST **ppList) {
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    // Cutting and trimming write into the text, so they work on a copy, which is freed on every
    // return.
    qlibc::MallocPtr<char> copy(strdup(sz));
    if (copy == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    char *pEq = strchr(copy.get(), '=');
    if (!QLIBC_CHECK_ARG(pEq != nullptr, "((void *)0) != pEq")) return -1;
    *pEq = '\0';
    char *szKey = copy.get(), *szValue = pEq + 1;
    // An empty key is refused but an empty value is not; "a = b=c" gives "a" and "b=c".
    if (!QLIBC_CHECK_ARG(QLIBCStrTrimSpace(szKey, nullptr) > 0, "0 < strlen(szKey)")) return -1;
    (void)QLIBCStrTrimSpace(szValue, nullptr);
    if (QLIBCSzListPush(ppList, szKey) < 0) return -1;
    if (QLIBCSzListPush(ppList, szValue) < 0) return -1;
    return 0;
}
