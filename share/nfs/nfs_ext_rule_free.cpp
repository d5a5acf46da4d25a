/*
 * Frees an extended rule with its clients; NULL does nothing.
 */
#include "share/nfs/nfs_internal.h"

void DRAVNFSExtRuleFree(DRAV_NFS_EXT_RULE *pExtRule) {
    drav::nfs::FreeRule(pExtRule);
}
