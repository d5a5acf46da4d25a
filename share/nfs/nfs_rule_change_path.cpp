/*
 * Moves a rule to a new path by reading it under the old one, changing its head and writing it
 * back in place of the old lines.
 */
#include "core/cxx/fixed.h"
#include "share/nfs/nfs_internal.h"

int DRAVNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath) {
    using drav::nfs::NFSIsVolumePath;
    if (szFile == nullptr || szFile[0] == '\0' || !NFSIsVolumePath(szOldPath) ||
        !NFSIsVolumePath(szNewPath)) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    DRAV_NFS_EXT_RULE *raw = nullptr;
    int rc = DRAVNFSExtRuleGet(szFile, szOldPath, &raw);
    // Takes ownership at once, so that the returns below need no free.
    drav::NfsExtRulePtr rule(raw);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get NFS rule by %s", szOldPath);
        return -1;
    }
    // No rule under the old path counts as success, with nothing written.
    if (rc == 0) return 0;
    if (!qlibc::CopyWhole(rule->path, szNewPath)) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Written under the old path: its lines go, the rule's line comes with the new one.
    if (DRAVNFSExtRuleSetAll(szOldPath, rule.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to set path NFS rule from %s to %s", szOldPath, szNewPath);
        return -1;
    }
    return 0;
}
