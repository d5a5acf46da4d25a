/*
 * Deletes a path's rule by setting a NULL one.
 */
#include "share/nfs/nfs_internal.h"

int DRAVNFSRuleDelete(const char *szFile, const char *szPath) {
    return DRAVNFSRuleSet(szFile, szPath, nullptr);
}
