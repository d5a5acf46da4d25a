/*
 * Decides whether the media index covers a path. The recycle bin is ruled out first, then a path
 * under homes is judged by package settings and personal folders, and any other path by its
 * share's status bit.
 */
#include <strings.h>

#include <cstring>
#include <string_view>

#include "drav/share_owners.h"
#include "share/index/index_internal.h"

namespace {

// The key of a package's settings file is "yes" (caseless, 15 characters read).
bool PackageKeyIsYes(const char *szFile, const char *szKey) {
    char szValue[16] = {};
    return QLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), 0) > 0 &&
           strcasecmp(szValue, "yes") == 0;
}

// "/volumeN/homes/..." (the second component caseless).
bool InHomes(std::string_view path) {
    if (!path.starts_with("/volume")) return false;
    size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos) return false;
    std::string_view second = path.substr(slash + 1);
    second = second.substr(0, second.find('/'));
    // The view is not NUL-terminated at the component's end, so the size is checked too:
    // "/volume1/homes2/x" fails with six characters.
    return second.size() == 5 && strncasecmp(second.data(), "homes", 5) == 0;
}

}  // namespace

int IndexPathIsMediaIndexed(const char *szPath, int *pblInRecycle) {
    if (szPath == nullptr) return 0;
    const int inRecycle = DRAVShareIsShareRecycle(szPath) == 1 ? 1 : 0;
    // Lets a caller tell a 0 caused by the bin from other zeros, as the rename handling in
    // IndexIndexAddEx does.
    if (pblInRecycle != nullptr) *pblInRecycle = inRecycle;
    if (inRecycle) return 0;
    // Homes are settled here alone; the share's media bit is not consulted for them. A path
    // outside the photo folder still gets the music test.
    if (InHomes(szPath)) {
        if (PackageKeyIsYes("/var/packages/Pixavel/etc/settings.conf", "runpersonalpixavel") &&
            IndexPathInPersonalFolder(szPath, "photo", nullptr, 0) == 1)
            return 1;
        if (PackageKeyIsYes("/var/packages/Sonavel/etc/audio.conf", "enable_personal_library") &&
            IndexPathInPersonalFolder(szPath, "music", nullptr, 0) == 1)
            return 1;
        return 0;
    }
    DRAVSHARE *pShare = nullptr;
    const int rc = DRAVShareGetByAttrStr(szPath, DRAV_SHARE_ATTR_PATH, &pShare);
    drav::SharePtr share(pShare);
    // The lookup result is tested first, so the share is read only after success.
    return rc == 0 && (share->status & DRAV_SHARE_MEDIAINDEX) != 0 ? 1 : 0;
}
