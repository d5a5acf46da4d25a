/*
 * Pushes the hidden directory names onto the caller's existing list; a failed push ends it,
 * earlier names kept.
 */
#include "share/ea/ea_internal.h"

int DRAVEAHiddenDirListGet(QLIBSZLIST **ppList) {
    if (ppList == nullptr || *ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    for (const char *hidden : drav::ea::kHiddenDirs)
        if (QLIBCSzListPush(ppList, hidden) < 0) return -1;
    return 0;
}
