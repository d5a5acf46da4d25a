/*
 * Rebuilds the share cache that kShareCache describes, through the account layer.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBRebuild(void) {
    return drav::account::Rebuild(drav::sharedb::kShareCache);
}
