/*
 * Gives a path's rule in plain form by reading the extended rule and narrowing it.
 */
#include "share/nfs/nfs_internal.h"

int DRAVNFSRuleGet(const char *szFile, const char *szPath, DRAV_NFS_RULE **ppRule) {
    if (szFile == nullptr || szFile[0] == '\0' || !drav::nfs::NFSIsVolumePath(szPath) ||
        ppRule == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad paramters: szTargetPath=%s", szPath != nullptr ? szPath : "(null)");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    DRAV_NFS_EXT_RULE *raw = nullptr;
    int rc = DRAVNFSExtRuleGet(szFile, szPath, &raw);
    drav::NfsExtRulePtr ext(raw);
    // 0 for no rule and negative errors pass through; *ppRule is set only when 1 is returned.
    if (rc != 1) return rc;
    if (DRAVNFSMapExtRuleToRule(ext.get(), ppRule) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVNFSMapExtRuleToRule faild");
        return -1;
    }
    return 1;
}
