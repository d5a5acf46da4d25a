/*
 * Chooses volumes for services, makes folders and returns text answers. MasksOf turns a service
 * record into the masks Suitable tests a volume against; AnyVolume walks a list until its visitor
 * accepts one. FolderMake and Answer report failure through the error state.
 */
#include <cerrno>

#include "core/cxx/fixed.h"
#include "drav/storage_owners.h"
#include "service/svcshare/svcshare_internal.h"
#include "share/share/share_internal.h"

namespace drav::svcshare {

Masks MasksOf(const DRAV_SERVICE_INFO &serv) {
    if (serv.id == 0) return {DRAV_VOLUME_INTERNAL, 0};
    // A zero kind mask would match no volume in Suitable, so internal volumes stand in for it.
    return {serv.volumeKindMask != 0 ? serv.volumeKindMask : DRAV_VOLUME_INTERNAL,
            serv.excludedFileSystems};
}

bool Suitable(const DRAVVOLINFOLIST &vol, const Masks &masks) {
    return vol.mounted != 0 && vol.writable != 0 && (vol.kind & masks.kinds) != 0 &&
           DRAVFSTypeMaskMatch(vol.fsId, masks.excluded) == 0;
}

bool AnyVolume(DRAVVOLINFOLIST *pList, const Masks &masks,
               const qlibc::FunctionRef<bool(const DRAVVOLINFOLIST &)> &visit) {
    // Holds only the list enumerated here; a list passed in stays the caller's.
    VolInfoListPtr mounted;
    if (pList == nullptr) {
        mounted.reset(DRAVMountVolAllEnum(0, static_cast<unsigned>(masks.kinds)));
        pList = mounted.get();
    }
    for (const DRAVVOLINFOLIST *vol = pList; vol != nullptr; vol = vol->next)
        if (visit(*vol)) return true;
    return false;
}

int FolderMake(const char *szPath, const qlibc::dirs::Make &make, std::source_location where) {
    qlibc::Fd dir(qlibc::dirs::OpenPath(szPath, &make));
    if (dir.Ok()) return 0;
    // These two errors mean the path itself was refused, not that making it failed.
    if (errno == ELOOP || errno == EINVAL) {
        drav::share::RefusePath(szPath, where);
        return -1;
    }
    qlibc::ErrAt(DRAV_E_MKDIR, where);
    return -1;
}

bool Answer(const std::string &text, char *szBuf, int cb) {
    if (qlibc::CopyWhole(szBuf, static_cast<size_t>(cb), text.c_str())) return true;
    return QLIBC_FAIL_AS(QLIBC_E_BUFFER, false);
}

}  // namespace drav::svcshare
