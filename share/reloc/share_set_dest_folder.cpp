#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/qlibc.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

int DRAVShareSetDestFolder(const char *szPath, int keep, int mode) {
    using namespace drav::reloc;
    if (szPath == nullptr || szPath[0] == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    // A caller's wrong path never removes or makes a system directory.
    if (!BelowVolumeRoot(szPath)) {
        QLIBC_LOG(LOG_ERR, "The path [%s] lies below no volume: refused", szPath);
        return QLIBC_FAIL(DRAV_E_SHARE_PATH);
    }
    // Entered without a link: the folder is removed, made and given its mode
    // through the descriptor of its parent, where the path read when it was
    // walked, never where a link planted then or later leads.
    qlibc::dirs::Place place;
    qlibc::dirs::Kind kind = qlibc::dirs::Kind::kMissing;
    if (drav::share::PlaceOrRefuse(szPath, &place, &kind) == drav::share::DirOpen::kRefused)
        return -1;
    if (place.dir.Ok() && kind == qlibc::dirs::Kind::kDir) {
        if (keep != 0) return 0;
        if (!qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str())) {
            QLIBC_LOG(LOG_ERR, "Failed to rmdir : %s", szPath);
            return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
        }
    }
    // The mode exactly as asked, whatever the process's umask.
    const qlibc::dirs::Make make{.mode = static_cast<mode_t>(mode)};
    qlibc::Fd dir(place.dir.Ok()
                      ? qlibc::dirs::OpenEntry(place.dir.Get(), place.name.c_str(), &make)
                      : qlibc::Fd());
    if (!dir.Ok()) {
        if (errno == ELOOP) {
            drav::share::RefusePath(szPath);
            return -1;
        }
        // A file in the way, as mkdir(2) names it.
        const int err = place.dir.Ok() && errno == ENOTDIR ? EEXIST : errno;
        QLIBC_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%s", szPath, strerror(err));
        return QLIBC_FAIL(err == ENOSPC ? QLIBC_E_NOSPACE : DRAV_E_MKDIR);
    }
    return 0;
}
