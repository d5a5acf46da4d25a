/*
 * Delegates the share cache's check and rebuild to the account-store code.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareDBCheckAndRebuild(DRAV_SHARE_DB **ppDB) {
    return drav::account::CheckAndRebuild(drav::sharedb::kShareCache, ppDB);
}
