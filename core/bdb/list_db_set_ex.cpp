/*
 * Stores a string list as one record whose key is the upper-cased name, with a '#' in front when
 * fInternal is set.
 */
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

int QLIBCListDBSetEx(QLIBBDB *pDb, const char *szName, QLIBSZLIST *pList, int fInternal) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList"))
        return -1;
    size_t len = strlen(szName);
    // Room for the '#', the name and its NUL.
    auto *key = static_cast<char *>(malloc(len + 2));
    if (key == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    int off = fInternal ? 1 : 0;
    // When off is 0 the converted name overwrites this character.
    key[0] = '#';
    int result = -1;
    int up = QLIBCUnicodeUTF8StrUpper(szName, key + off, static_cast<int>(len) + 1);
    if (up > static_cast<int>(len)) {
        // Its upper case is longer in UTF-8 than the name.
        QLIBC_ERR(QLIBC_E_BUFFER);
    } else if (up >= 0) {
        void *pPacked = QLIBCListDBPack(pList, pList->cbSize);
        // The key includes its NUL: "abc" as an internal name becomes "#ABC", 1 + 3 + 1 = 5 bytes.
        if (pPacked != nullptr && QLIBCBdbSet(pDb, key, off + up + 1, pPacked, pList->cbSize) == 0)
            result = 0;
        free(pPacked);
    }
    free(key);
    return result;
}
