#include <cstring>

#include "core/cxx/file.h"
#include "core/cxx/log.h"

int QLIBCFileReadLines(const char *szPath, QLIBSZLIST **ppList) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(nullptr != ppList && nullptr != *ppList,
                         "((void *)0) != ppList && ((void *)0) != *ppList"))
        return -1;
    // A line longer than an item's 1023 bytes comes as several items; each keeps
    // what it holds of the newline and ends at a NUL byte, as the C API gives them.
    constexpr size_t kItem = 1023;
    char item[kItem + 1];
    int rc = qlibc::file::ReadLines(szPath, [&](std::string_view line) {
        for (size_t at = 0; at < line.size(); at += kItem) {
            std::string_view piece = line.substr(at, kItem);
            memcpy(item, piece.data(), piece.size());
            item[piece.size()] = '\0';
            if (QLIBCSzListPush(ppList, item) < 0) return qlibc::file::Visit::kFail;
        }
        return qlibc::file::Visit::kNext;
    });
    if (rc > 0) return QLIBC_FAIL(rc);
    return rc == 0 ? 0 : -1;
}
