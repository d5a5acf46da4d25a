#include <string>

#include "core/cxx/dirs.h"
#include "core/qlibc.h"
#include "drav_storage.h"
#include "share/reloc/reloc_internal.h"

int SHAREIRemoveDir(const char *szPath, int type) {
    if (szPath == nullptr || type < 0) {
        QLIBC_LOG(LOG_ERR, "Bad arguments; type = [%d], szPath = [%s]\n", type,
                  szPath != nullptr ? szPath : "(null)");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if ((type & 1) != 0 || !drav::reloc::BelowVolumeRoot(szPath)) return 1;
    // Entered from "/" without a link and removed through the descriptors of
    // that walk: a link on the way, or at the path, leaves everything alone,
    // and one swapped in later redirects nothing.
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenParent(szPath, &place) ||
        qlibc::dirs::KindAt(place.dir.Get(), place.name.c_str()) != qlibc::dirs::Kind::kDir)
        return 1;
    if (!qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str())) {
        QLIBC_LOG(LOG_ERR, "Failed to remove %s", szPath);
        QLIBC_ERR(QLIBC_E_WRITE);
        return 1;
    }
    (void)DRAVEARemove(szPath, -1, nullptr);
    return 1;
}
