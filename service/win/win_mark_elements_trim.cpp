/*
 * Removes from the caller's hash, in place, the keys that begin with '#' or ';'.
 */
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

int DRAVWinMarkElementsTrim(QLIBSZHASH **ppHash) {
    if (!QLIBC_CHECK_ARG(nullptr != ppHash && nullptr != *ppHash, "NULL != *ppHash")) return -1;
    qlibc::SzListPtr keys(QLIBCSzListAlloc(1024));
    if (!keys || QLIBCSzHashEnumKey(*ppHash, qlibc::InOut(keys)) < 0)
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    // Works from the finished key list, so that nothing is removed during the enumeration.
    for (int i = 0; i < keys->nItem; ++i) {
        const char *szKey = QLIBCSzListGet(keys.get(), i);
        if (szKey[0] == '#' || szKey[0] == ';') (void)QLIBCSzHashRemoveKey(*ppHash, szKey);
    }
    return 0;
}
