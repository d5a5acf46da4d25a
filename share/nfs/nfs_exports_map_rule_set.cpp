#include "drav_storage.h"
#include "share/nfs/nfs_internal.h"

namespace drav::nfs {

int NFSExportsMapRuleSet(const char *szPath, const DRAV_NFS_EXT_RULE *pExtRule) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A rule of an external disk follows the disk: its key is the disk's GUID and
    // partition, whatever port or volume name the disk has now.
    char guid[256];
    int part = 0;
    int rc = DRAVFSExtDevGUIDPartNumGet(szPath, guid, sizeof(guid), &part);
    if (rc < 0) return rc;
    std::string key = szPath;
    if (rc == 1)
        key = part > 1 ? std::string(guid) + "|" + std::to_string(part) : std::string(guid) + "|";
    return NFSExportsFileRuleSet(kExportsMap, key.c_str(), pExtRule);
}

}  // namespace drav::nfs
