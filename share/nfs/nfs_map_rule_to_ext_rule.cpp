/*
 * Widens a plain rule to an extended one, so that it can go through the writer of extended rules.
 * The shared client fields are copied and sys is set, without which EntryFromClient would list no
 * flavour and no "sec=" would be written; other fields stay zero.
 */
#include <cerrno>

#include "share/nfs/nfs_internal.h"

int DRAVNFSMapRuleToExtRule(const DRAV_NFS_RULE *pRule, DRAV_NFS_EXT_RULE **ppExtRule) {
    if (pRule == nullptr || ppExtRule == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad paramters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    drav::NfsExtRulePtr rule(drav::nfs::Zeroed<DRAV_NFS_EXT_RULE>());
    if (rule == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory");
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory for: errno=%s", strerror(errno));
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    // Copies by the destination's size, so the source's path field must be at least as long.
    memcpy(rule->path, pRule->path, sizeof(rule->path));
    // A plain rule knows only the system flavour and privileged ports.
    if (!drav::nfs::CopyClients(
            pRule, rule.get(),
            [](const DRAV_NFS_CLIENT &, DRAV_NFS_EXT_CLIENT *c) { c->sys = 1; })) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory");
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to DRAVNFSMapOptToExtOpt errno=%s", strerror(errno));
        return -1;
    }
    *ppExtRule = rule.release();
    return 0;
}
