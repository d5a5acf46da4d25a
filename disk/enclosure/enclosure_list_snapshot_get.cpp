/*
 * Loads the enclosure list from the shared snapshot file: the file is measured, read whole under
 * an exclusive lock into a heap buffer and turned into a list by EnclosureListDeserialize. *ppList
 * is cleared first and set only at the end, so it is null after a failed load.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/cxx/io.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureListSnapshotGet(ENCLOSURE_LIST **ppList) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    *ppList = nullptr;
    struct stat st;
    if (stat(kSnapshotFile, &st) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to stat shared status file, errno:%d", errno);
        return -1;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // The length is later passed as an int, so a file above INT_MAX is refused here and ends like
    // a failed allocation. An empty file still gets one byte, because calloc may return null for a
    // size of 0.
    qlibc::MallocPtr<unsigned char> buf(
        st.st_size <= INT_MAX ? static_cast<unsigned char *>(calloc(1, size > 0 ? size : 1))
                              : nullptr);
    if (buf == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to create memory for enclosure status");
        return -1;
    }
    qlibc::Fd f(open(kSnapshotFile, O_RDONLY | O_CLOEXEC));
    if (!f.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to open shared status file, %s", kSnapshotFile);
        return -1;
    }
    // The writer holds the same lock while it writes the file.
    auto held = qlibc::FlockGuard::Within(f.Get(), LOCK_EX, -1);
    // The size was taken before the lock; a file that has become shorter since gives a smaller
    // count and is refused below.
    const ssize_t n = qlibc::ReadUpTo(f.Get(), buf.get(), size);
    // Kept now, since the unlock may change errno.
    int readErrno = errno;
    (void)held.Unlock();
    if (n != static_cast<ssize_t>(size)) {
        QLIBC_LOG(LOG_ERR, "Failed to read whole file information, read size:%d, errno:%d",
                  static_cast<int>(n), readErrno);
        return -1;
    }
    ENCLOSURE_LIST *list = nullptr;
    int rc = EnclosureListDeserialize(buf.get(), static_cast<int>(size), &list);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "failed to transfer list info from read buffer");
        return -1;
    }
    *ppList = list;
    return 0;
}
