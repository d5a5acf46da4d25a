#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/qlibc.h"
#include "drav_storage.h"
#include "share/copy/copy_internal.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace drav::reloc {

bool VolumePart(const char *szPath, std::string *pOut, std::source_location where) {
    // The volume ends at the first '/' after the leading one; external volumes
    // of USB models are one component deeper ("/volumeUSB1/usbshare1").
    const char *end = szPath[0] != '\0' ? strchr(szPath + 1, '/') : nullptr;
    if (end != nullptr && QLIBCINFODefaultIsYes("support_usb_volume") == 1)
        end = strchr(end + 1, '/');
    if (end == nullptr) {
        qlibc::LogAt(where, LOG_ERR, "Bad parameters: %s", szPath);
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return false;
    }
    pOut->assign(szPath, static_cast<size_t>(end - szPath));
    return true;
}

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

}  // namespace

bool BelowVolumeRoot(const char *szPath) {
    std::string root;
    // Below the root, never the root itself.
    if (szPath == nullptr || !VolumeRoot(szPath, &root) ||
        !qlibc::PathIsAtOrBelow(szPath, root.c_str(), root.size()) || szPath[root.size()] == '\0')
        return false;
    return qlibc::names::PartsArePlain(szPath + root.size() + 1);
}

std::string NamePart(const char *szPath) {
    return std::string(qlibc::CutLast(szPath).name);
}

bool VolumeWritable(const char *szPath, std::source_location where) {
    std::string volume;
    if (!VolumePart(szPath, &volume, where)) return false;
    DRAVVOLINFOLIST node = {};
    if (DRAVMountVolInfoGet(volume.c_str(), &node) != 0) {
        qlibc::LogAt(where, LOG_ERR, "Failed to get volume info = %s, draverr=[0x%04X]",
                     volume.c_str(), QLIBCErrGet());
        qlibc::ErrAt(DRAV_E_SHARE_NOVOL, where);
        return false;
    }
    if (node.writable == 0) {
        qlibc::LogAt(where, LOG_ERR, "%s is crashed", volume.c_str());
        qlibc::ErrAt(DRAV_E_MOVE_READONLY, where);
        return false;
    }
    return true;
}

void SyncFileSystemOf(const char *szPath) {
    const qlibc::Fd fd(open(szPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Ok() && syncfs(fd.Get()) != 0) QLIBC_LOG(LOG_ERR, "syncfs(%s) failed, errno=%m", szPath);
}

DRAV_COPY_OPTION *CopyWithAcl(DRAV_COPY_OPTION *pOpt) {
    if (pOpt != nullptr) {
        pOpt->move = 0;
        pOpt->copyAcl = 1;
    }
    return pOpt;
}

drav::share::DirOpen CopyTree(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt,
                              drav::copy::Taken *pTaken, std::source_location where) {
    using drav::share::DirOpen;
    qlibc::dirs::Place src, dst;
    if (const DirOpen placed = drav::share::PlaceOrRefuse(szSrc, &src, nullptr, where);
        placed != DirOpen::kDone)
        return placed;
    if (const DirOpen placed = drav::share::PlaceOrRefuse(szDst, &dst, nullptr, where);
        placed != DirOpen::kDone)
        return placed;
    // A move gives its source up after the copy: one that left an entry out
    // or was cancelled has not copied the tree, whatever the options let the
    // copy go on past.
    bool whole = false;
    if (drav::copy::CopyDirectoryAt(src, szSrc, dst, szDst, pOpt, &whole, pTaken) != 0)
        return DirOpen::kFailed;
    if (whole) return DirOpen::kDone;
    qlibc::LogAt(where, LOG_ERR, "The copy of %s left entries out: it stays in place", szSrc);
    return DirOpen::kFailed;
}

int CopyFailed(const char *szSrc, const char *szDst, std::source_location where) {
    qlibc::LogAt(where, LOG_ERR,
                 "Failed to copy share to other volume:%s, szDestPath:%s, draverr=[0x%04X]", szSrc,
                 szDst, QLIBCErrGet());
    qlibc::ErrAt(DRAV_E_COPY_SHORT, where);
    return -1;
}

}  // namespace drav::reloc
