/*
 * Writes a plain rule to szFile alone, widened to the extended form first; a NULL rule removes the
 * path's lines.
 */
#include "share/nfs/nfs_internal.h"

int DRAVNFSRuleSet(const char *szFile, const char *szPath, const DRAV_NFS_RULE *pRule) {
    DRAV_NFS_EXT_RULE *raw = nullptr;
    if (pRule != nullptr && DRAVNFSMapRuleToExtRule(pRule, &raw) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVNFSMapRuleToExtRule faild");
        return -1;
    }
    drav::NfsExtRulePtr ext(raw);
    return drav::nfs::NFSExportsFileRuleSet(szFile, szPath, ext.get());
}
