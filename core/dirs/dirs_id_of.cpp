#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/cxx/dirs.h"

namespace qlibc::dirs {

bool IdOf(int fd, DirId *pId) {
    struct statx x;
    if (statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &x) != 0)
        return false;
    pId->dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    pId->ino = x.stx_ino;
    // Older kernels give no mount id: the device alone decides there.
    pId->hasMount = (x.stx_mask & STATX_MNT_ID) != 0;
    pId->mount = pId->hasMount ? x.stx_mnt_id : 0;
    return true;
}

}  // namespace qlibc::dirs
