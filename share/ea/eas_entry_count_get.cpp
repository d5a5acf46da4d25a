/*
 * Opens the stream under a read lock just to return its header's attribute count.
 */
#include "drav/share_owners.h"
#include "share/ea/eas_internal.h"

int DRAVEASEntryCountGet(int fd) {
    if (fd < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    drav::EAStreamPtr stream(DRAVEASOpen(fd, DRAV_EAS_LOCK_READ));
    if (stream == nullptr) return -1;
    return stream->header.numAttrs;
}
