/*
 * Inserts at the end, though a sorted list puts the string where its order demands.
 */
#include "core/qlibc.h"

int QLIBCSzListPush(QLIBSZLIST **ppList, const char *sz) {
    return QLIBCSzListInsert(ppList, ppList != nullptr && *ppList != nullptr ? (*ppList)->nItem : 0,
                             sz);
}
