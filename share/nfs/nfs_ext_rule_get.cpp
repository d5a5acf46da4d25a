#include <cerrno>
#include <set>
#include <string>

#include "core/cxx/fixed.h"
#include "share/nfs/nfs_internal.h"

int DRAVNFSExtRuleGet(const char *szFile, const char *szPath, DRAV_NFS_EXT_RULE **ppRule) {
    using namespace drav::nfs;
    if (szFile == nullptr || szFile[0] == '\0' || szPath == nullptr || ppRule == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (strcmp(szFile, kExportsMap) != 0 && !NFSIsVolumePath(szPath))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    ExportReader reader;
    if (reader.Open() != 0) return -1;
    int rc = ExportsFileCheck(szFile, nullptr);
    if (rc == ENOENT) return 0;  // no file, no rules
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "%s NOT found, errno=%s", szFile, strerror(rc));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    reader.Set(szFile);
    drav::NfsExtRulePtr rule(Zeroed<DRAV_NFS_EXT_RULE>());
    if (rule == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory for: errno=%s", strerror(errno));
        return -1;
    }
    // A path that does not fit the head is on no line the reader gives.
    if (!qlibc::CopyWhole(rule->path, szPath)) return 0;
    DRAV_NFS_EXT_CLIENT **tail = &rule->first;
    // The lines of every spelling of the directory; of a host given twice, the
    // options the server takes, the first.
    const std::string dir = ExportDir(szPath);
    std::set<std::string> hosts;
    while (const ExportEntry *e = reader.Get()) {
        if (ExportDir(e->path) != dir || !hosts.insert(HostKey(e->hostName)).second) continue;
        DRAV_NFS_EXT_CLIENT *c = Zeroed<DRAV_NFS_EXT_CLIENT>();
        if (c == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to allocate memory for: errno=%s", strerror(errno));
            return -1;
        }
        ClientFromEntry(*e, c);
        *tail = c;
        tail = &c->next;
    }
    if (reader.Failed() != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to read %s", szFile);
        return QLIBC_FAIL(reader.Failed());
    }
    if (rule->first == nullptr) return 0;
    *ppRule = rule.release();
    return 1;
}
