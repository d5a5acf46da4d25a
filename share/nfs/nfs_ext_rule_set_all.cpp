#include <cstring>

#include "drav_eunit.h"
#include "share/nfs/nfs_internal.h"

int DRAVNFSExtRuleSetAll(const char *szPath, const DRAV_NFS_EXT_RULE *pExtRule) {
    using namespace drav::nfs;
    if (NFSExportsFileRuleSet(kExports, szPath, pExtRule) < 0) return -1;
    bool external =
        strncmp(szPath, "/volumeUSB", 10) == 0 || strncmp(szPath, "/volumeSATA", 11) == 0;
    if (DRAVEBoxIsSupported() > 0 || external) return NFSExportsMapRuleSet(szPath, pExtRule);
    return 0;
}
