/*
 * Frees a plain rule with its clients; NULL does nothing.
 */
#include "share/nfs/nfs_internal.h"

void DRAVNFSRuleFree(DRAV_NFS_RULE *pRule) {
    drav::nfs::FreeRule(pRule);
}
