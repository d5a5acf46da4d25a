#include <fcntl.h>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "share/ea/ea_internal.h"

int DRAVEAArchiveBitSet(const char *szPath) {
    if (szPath == nullptr) return -1;
    // Under a share: a link planted on the path marks nothing, a pipe does not block.
    qlibc::Fd fd(qlibc::dirs::OpenFile(szPath, O_RDONLY | O_NONBLOCK));
    if (!fd.Ok()) return -1;
    return qlibc::platform::SmbAttr().fileControl(fd.Get(), qlibc::platform::kSmbSetArchive,
                                                  szPath);
}
