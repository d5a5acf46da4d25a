/*
 * Opens the default share cache, with kShareCache telling the account layer which one.
 */
#include "share/sharedb/sharedb_internal.h"

DRAV_SHARE_DB *DRAVShareDBOpenDefault(void) {
    return drav::account::OpenDefault(drav::sharedb::kShareCache);
}
