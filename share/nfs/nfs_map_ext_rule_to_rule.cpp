/*
 * Narrows an extended rule to a plain one: path, host, writable, squash and sync are kept, while
 * the flavours and the insecure flag are lost.
 */
#include "share/nfs/nfs_internal.h"

int DRAVNFSMapExtRuleToRule(const DRAV_NFS_EXT_RULE *pExtRule, DRAV_NFS_RULE **ppRule) {
    if (pExtRule == nullptr || ppRule == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad paramters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    drav::NfsRulePtr rule(drav::nfs::Zeroed<DRAV_NFS_RULE>());
    if (rule == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    memcpy(rule->path, pExtRule->path, sizeof(rule->path));
    // A failure leaves the partial list on the new head, still held by rule, and *ppRule unset.
    if (!drav::nfs::CopyClients(pExtRule, rule.get(),
                                [](const DRAV_NFS_EXT_CLIENT &, DRAV_NFS_CLIENT *) {})) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory");
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to DRAVNFSMapExtendOptToOpt");
        return -1;
    }
    *ppRule = rule.release();
    return 0;
}
