/*
 * Stores a list under an internal key, by passing fInternal as 1.
 */
#include "core/cxx/log.h"

int QLIBCListDBSet(QLIBBDB *pDb, const char *szName, QLIBSZLIST *pList) {
    return QLIBCListDBSetEx(pDb, szName, pList, 1);
}
