#include <cstdlib>
#include <string>

#include "core/cxx/fixed.h"
#include "storage/storage_internal.h"

namespace drav::storage {

namespace {

// The path cut to its first n components ("/a/b/c" to 2 gives "/a/b"); false
// (0x0D00) when it is not absolute or has fewer components.
bool FirstComponents(const char *szPath, int n, std::string *pOut) {
    if (szPath[0] != '/' || n <= 0) return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    std::string path = szPath;
    int slashes = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' && ++slashes == n) {
            *pOut = path.substr(0, i);
            return true;
        }
    }
    int components = slashes + (path.back() == '/' ? 0 : 1);
    if (components < n) return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    *pOut = path;
    return true;
}

// The node of one external root: 0, or -1 with 0x0600 when it is not mounted.
int RootInfoGet(const std::string &root, const DRAV_VOLUME_ID &id, DRAVVOLINFOLIST *pOut) {
    FS_INFO *info = nullptr;
    if (FSInfoGet(root.c_str(), &info) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", root.c_str());
        return QLIBC_FAIL(kErrNotMounted);
    }
    if (info == nullptr) return QLIBC_FAIL(kErrNotMounted);
    DRAVVOLINFOLIST *next = pOut->next;
    memset(pOut, 0, sizeof(*pOut));
    pOut->next = next;
    pOut->number = id.number;
    pOut->kind = id.kind;
    pOut->container = 8;
    pOut->mounted = 1;
    pOut->freeBytes = info->ullAvail;
    pOut->totalBytes = info->ullTotal;
    pOut->fsId = info->fsId;
    qlibc::CopyCut(pOut->device, info->szDevice);
    qlibc::CopyCut(pOut->path, root);
    pOut->writable = info->mode == DRAV_FS_MODE_RW ? 1 : 0;
    FSInfoFree(info);
    return 0;
}

}  // namespace

int ExternalVolInfoGet(const char *szPath, DRAVVOLINFOLIST *pOut) {
    if (szPath == nullptr || pOut == nullptr || szPath[0] != '/') return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_VOLUME_ID id;
    if (DRAVVolumeTypeGet(szPath, &id) != 1 ||
        (id.kind != DRAV_VOLUME_USB && id.kind != DRAV_VOLUME_ESATA)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The share directory of a partitioned disk first, then the disk's root.
    std::string root;
    if (FirstComponents(szPath, 2, &root) && RootInfoGet(root, id, pOut) == 0) return 0;
    if (!FirstComponents(szPath, 1, &root)) return -1;
    return RootInfoGet(root, id, pOut);
}

}  // namespace drav::storage
