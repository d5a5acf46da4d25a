/*
 * Stores the int that QLIBCBdbDeprecatedGet reads back from the same internal record.
 */
#include "core/bdb/bdb_internal.h"

int QLIBCBdbDeprecatedSet(QLIBBDB *pDb, int value) {
    using namespace qlibc::bdb;
    return IntRecordSet(pDb, kDeprecatedKey, kDeprecatedKeyLen, value);
}
