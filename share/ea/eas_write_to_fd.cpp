#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "share/ea/eas_internal.h"

int DRAVEASWriteToFd(int fdSource, int fdDest) {
    if (fdSource < 0 || fdDest < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    drav::EAStreamPtr source(DRAVEASOpen(fdSource, DRAV_EAS_LOCK_READ));
    if (source == nullptr) return -1;
    drav::EAStreamPtr dest(DRAVEASOpen(fdDest, DRAV_EAS_LOCK_WRITE));
    if (dest == nullptr) return -1;
    // One read buffer, grown to the largest value met.
    qlibc::MallocPtr<char> buf(static_cast<char *>(QLIBCRealloc(nullptr, 1024)));
    uint32_t cbBuf = buf == nullptr ? 0 : 1024;
    int failed = 0;
    for (int i = 0; i < source->header.numAttrs; ++i) {
        const DRAV_EA_ENTRY &e = source->pEntries[i];
        if (e.length > cbBuf) {
            // QLIBCRealloc frees the old block when it fails; the next value tries anew.
            buf.reset(e.length > INT32_MAX ? nullptr
                                           : static_cast<char *>(QLIBCRealloc(
                                                 buf.release(), static_cast<int>(e.length))));
            cbBuf = buf == nullptr ? 0 : e.length;
            if (buf == nullptr) {
                QLIBC_ERR(QLIBC_E_BUFFER);
                ++failed;
                continue;
            }
        }
        if (!drav::eas::ReadWholeAt(fdSource, e.offset, buf.get(), e.length)) {
            QLIBC_ERR(QLIBC_E_READ);
            ++failed;
            continue;
        }
        // A name that the destination has already fails, unless the value is empty.
        if (DRAVEASWrite(dest.get(), e.szName, buf.get(), e.length, 0, 0) < 0) {
            QLIBC_ERR(QLIBC_E_WRITE);
            ++failed;
        }
    }
    return failed == 0 ? 0 : -(1 + failed);
}
