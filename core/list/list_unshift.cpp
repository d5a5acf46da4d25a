/*
 * Puts a string at the front of a list by inserting at index 0.
 */
#include "core/qlibc.h"

int QLIBCSzListUnshift(QLIBSZLIST **ppList, const char *sz) {
    return QLIBCSzListInsert(ppList, 0, sz);
}
