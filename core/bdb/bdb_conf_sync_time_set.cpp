/*
 * Stores time in the integer record that QLIBCBdbConfSyncTimeGet reads back.
 */
#include "core/bdb/bdb_internal.h"

int QLIBCBdbConfSyncTimeSet(QLIBBDB *pDb, int time) {
    using namespace qlibc::bdb;
    return IntRecordSet(pDb, kConfSyncTimeKey, kConfSyncTimeKeyLen, time);
}
