/*
 * Writes a path's rule, or its removal for NULL, to kExports and then, where the checks ask for
 * it, to kExportsMap; a failed first write leaves the map untouched.
 */
#include <cstring>

#include "drav_eunit.h"
#include "share/nfs/nfs_internal.h"
#include "share/share/share_internal.h"

int DRAVNFSExtRuleSetAll(const char *szPath, const DRAV_NFS_EXT_RULE *pExtRule) {
    using namespace drav::nfs;
    if (NFSExportsFileRuleSet(kExports, szPath, pExtRule) < 0) return -1;
    bool external = drav::share::OnExternalDisk(szPath);
    if (DRAVEBoxIsSupported() > 0 || external) return NFSExportsMapRuleSet(szPath, pExtRule);
    return 0;
}
