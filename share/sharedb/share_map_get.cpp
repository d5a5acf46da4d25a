/*
 * Builds a share record from a section of the map file. The section holds either the settings or a
 * guid naming the section that does, which MapGet follows by calling itself. The result is 0 when
 * the map has nothing to build from, 1 for a record, and 2 for a record whose name the share cache
 * already holds.
 */
#include <sys/stat.h>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "share/sharedb/sharedb_internal.h"

namespace {

constexpr const char *kMap = drav::sharedb::kShareRightMap;

// The record of the map's section of the name; a section under a share's name
// may redirect to its disk partition's GUID, once.
int MapGet(const char *szName, DRAVSHARE **ppShare, bool fRedirect) {
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(1024));
    if (!section) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate hash, errno=0x%04X", QLIBCErrGet());
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    struct stat st;
    // A missing map, or one that is not a regular file, means no record rather than an error.
    if (stat(kMap, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int n = QLIBCFileGetSection(kMap, szName, qlibc::InOut(section));
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get %s from %s, errno=0x%04X", szName, kMap, QLIBCErrGet());
        return -1;
    }
    if (n == 0) return 0;
    const char *guid = QLIBCSzHashGetValue(section.get(), "guid");
    // Passing false ends the chain: a guid in the section reached is ignored, so two sections that
    // point at each other cannot loop.
    if (fRedirect && guid != nullptr) return MapGet(guid, ppShare, false);
    const char *display = QLIBCSzHashGetValue(section.get(), "display name");
    char name[493];
    // A section titled by a GUID does not tell the share's name, so the name comes from this key.
    if (display == nullptr || display[0] == '\0' || !qlibc::CopyWhole(name, display)) return 0;
    bool exists = false;
    {
        DRAVSHARE *existing = nullptr;
        exists = DRAVShareGet(name, &existing) == 0;
        DRAVShareFree(existing);
    }
    DRAVSHARE *share = ShareAllocFromConf(name, section.get());
    *ppShare = share;
    if (share == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to ShareAllocFromConf(%s), draverr=0x%04X", name, QLIBCErrGet());
        return -1;
    }
    // Recorded last, so that the caller reads it beside the record.
    if (exists) return QLIBC_FAIL_AS(DRAV_E_SHARE_EXISTS, 2);
    return 1;
}

}  // namespace

int DRAVShareMapGet(const char *szName, DRAVSHARE **ppShare) {
    if (szName == nullptr || szName[0] == '\0' || ppShare == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    return MapGet(szName, ppShare, true);
}
