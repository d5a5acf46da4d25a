#include <string>
#include <string_view>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "drav/share_owners.h"
#include "drav/volume_shares.h"

namespace drav::usb {

bool MapShareGet(const std::string &key, char (&share)[128], char (&sharePath)[128]) {
    if (key.empty()) return false;
    DRAVSHARE *record = nullptr;
    int rc = DRAVShareMapGet(key.c_str(), &record);
    drav::SharePtr owned(rc >= 1 ? record : nullptr);
    if (!owned) return false;
    qlibc::CopyCut(share, owned->szName != nullptr ? owned->szName : "");
    qlibc::CopyCut(sharePath, owned->szPath != nullptr ? owned->szPath : "");
    return true;
}

int SataShareOfMount(std::string_view mountPoint, char (&share)[128], char (&sharePath)[128]) {
    qlibc::SzListPtr names(QLIBCSzListAlloc(BUFSIZ));
    if (!names) {
        QLIBC_LOG(LOG_ERR, "QLIBCSzListAlloc(BUFSIZ) failed");
        return -1;
    }
    // The list is back in its owner only after the call's full expression.
    int count = DRAVShareEnum(qlibc::InOut(names), 0x4);
    if (count < 0 || !names) return 0;
    const std::string mount(mountPoint);
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        DRAVSHARE *record = nullptr;
        int rc = DRAVShareGet(name, &record);
        // The record is the caller's to free after a failure too.
        drav::SharePtr owned(record);
        if (rc != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVShareGet(%s) failed.(%X)", name, QLIBCErrGet());
            continue;
        }
        const char *path = owned && owned->szPath != nullptr ? owned->szPath : "";
        // A share on this mount: its path is the mount point or lies below it.
        if (!qlibc::PathIsAtOrBelow(path, mount.c_str(), mount.size())) continue;
        qlibc::CopyCut(share, owned->szName != nullptr ? owned->szName : "");
        qlibc::CopyCut(sharePath, path);
        return 1;
    }
    return 0;
}

}  // namespace drav::usb
