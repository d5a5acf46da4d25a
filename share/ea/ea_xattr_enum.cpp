/*
 * Lists the extended attribute names of a path in two calls, the first asking for the size and the
 * second filling a buffer, then splits the NUL-separated result into the caller's list.
 */
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/cxx/owners.h"
#include "core/platform/xattr.h"
#include "share/ea/ea_internal.h"

int DRAVEAXattrEnum(const char *szPath, QLIBSZLIST **ppList) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    if (!QLIBC_CHECK_ARG(*ppList != nullptr, "NULL != *ppList")) return -1;
    const auto &ops = qlibc::platform::Xattr();
    qlibc::dirs::Place place;
    qlibc::Fd fd(drav::ea::OpenForXattrs(szPath, &place));
    ssize_t size = fd.Ok() ? ops.list(fd.Get(), nullptr, 0) : -1;
    // A missing path or a file without attributes is a success with no items, not an error.
    if (size == 0 || (size < 0 && (errno == ENOENT || errno == ENODATA))) {
        (*ppList)->nItem = 0;
        return 0;
    }
    if (size < 0) return QLIBC_FAIL(QLIBC_E_CHILD);
    std::vector<char> names;
    try {
        // The extra zero byte ends the last name even if the list arrives without its final NUL.
        names.assign(static_cast<size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc &) {
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    }
    // The list may have grown since its size was asked: the call then fails.
    ssize_t got = ops.list(fd.Get(), names.data(), static_cast<size_t>(size));
    if (got < 0) return QLIBC_FAIL(QLIBC_E_CHILD);
    // For "ab\0c\0" got is 5: at goes from 0 to 3 to 5, and the loop ends. Empty names are
    // skipped.
    for (ssize_t at = 0; at < got;) {
        const char *name = names.data() + at;
        size_t len = strnlen(name, static_cast<size_t>(got - at));
        if (len > 0 && QLIBCSzListPush(ppList, name) < 0) return -1;
        at += static_cast<ssize_t>(len) + 1;
    }
    return 0;
}
