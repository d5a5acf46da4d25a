#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/qlibc.h"
#include "drav_storage.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace {

// The mount point of the volume the path lies on; an external disk's volume is
// its first two components ("/volumeUSB1/usbshare1"), which the parser knows
// only in its "usbshare" and "usbshareN-M" forms.
bool VolumeRoot(const char *szPath, std::string *pRoot) {
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szPath, &vol) == 0) {
        *pRoot = vol.szVolPath;
        return true;
    }
    if (!drav::share::OnExternalDisk(szPath)) return false;
    const char *second = strchr(szPath + 1, '/');
    const char *end = second != nullptr ? strchr(second + 1, '/') : nullptr;
    if (end == nullptr) return false;
    pRoot->assign(szPath, static_cast<size_t>(end - szPath));
    return true;
}

// Only a plain path at least one component below a volume root is removed: no
// ".", ".." or empty component, and no symbolic link on the way, so that a
// removal never reaches a volume root or anything outside the volumes.
bool Removable(const char *szPath) {
    std::string root;
    if (!VolumeRoot(szPath, &root) || strncmp(szPath, root.c_str(), root.size()) != 0 ||
        szPath[root.size()] != '/')
        return false;
    const std::string rest(szPath + root.size() + 1);
    size_t start = 0;
    for (;;) {
        size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    char resolved[PATH_MAX];
    return realpath(szPath, resolved) != nullptr && strcmp(resolved, szPath) == 0;
}

}  // namespace

int SHAREIRemoveDir(const char *szPath, int type) {
    if (szPath == nullptr || type < 0) {
        QLIBC_LOG(LOG_ERR, "Bad arguments; type = [%d], szPath = [%s]\n", type,
                  szPath != nullptr ? szPath : "(null)");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if ((type & 1) != 0) return 1;
    struct stat st;
    if (strncmp(szPath, "/volume", 7) != 0 || lstat(szPath, &st) != 0 || !S_ISDIR(st.st_mode) ||
        !Removable(szPath))
        return 1;
    if (QLIBCExec("/bin/rm", "-Rf", szPath, nullptr, nullptr) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to remove %s", szPath);
        QLIBC_ERR(QLIBC_E_WRITE);
        return 1;
    }
    (void)DRAVEARemove(szPath, -1, nullptr);
    return 1;
}
