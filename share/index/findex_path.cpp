/*
 * Path helpers for the file index: making a path canonical, deciding whether it may be indexed,
 * and telling whether it lies in a share's recycle bin.
 */
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "share/index/index_internal.h"

// The caller frees the result. When realpath fails, as for a file already removed, the joined path
// is returned unresolved.
char *FIndexPathCanonicalGet(const char *szPath) {
    if (szPath == nullptr) return nullptr;
    const std::string joined = drav::index::Joined(szPath);
    if (char *resolved = realpath(joined.c_str(), nullptr)) return resolved;
    char *copy = strdup(joined.c_str());
    if (copy == nullptr) QLIBC_LOG(LOG_ERR, "Out of memory");
    return copy;
}

int FIndexPathIsValid(const char *szPath) {
    if (szPath == nullptr) return 0;
    int volume = 0, prefix = 0;
    // prefix stays 0 unless the slash after the number matched, so "/volume1" is refused here and
    // "/volume1/" by the length check below.
    if (sscanf(szPath, "/volume%d/%n", &volume, &prefix) != 1 || prefix == 0) return 0;
    if (strlen(szPath) <= static_cast<size_t>(prefix)) return 0;
    // The indexer's own files and the side files are never indexed.
    for (const char *skip :
         {"/@eaDir", "/DRAV@.fileindexdb", "/DRAV@file_index_queue", "/.DRAVKRTDB", "/.DS_Store"})
        if (strstr(szPath, skip) != nullptr) return 0;
    return 1;
}

int FIndexPathInRecycle(const char *szSharePath, const char *szPath) {
    if (szSharePath == nullptr || szPath == nullptr || szSharePath[0] == '\0' || szPath[0] == '\0')
        return 0;
    std::string_view path(szPath);
    const size_t cbShare = strlen(szSharePath);
    if (path.size() < cbShare) return 0;
    // Only the share path's length is used, so szPath must already lie under it.
    path.remove_prefix(cbShare);
    if (path.starts_with('/')) path.remove_prefix(1);
    if (!path.starts_with("#recycle")) return 0;
    path.remove_prefix(8);
    // "#recycle" and "#recycle/a" match; "#recycle2" does not.
    return path.empty() || path.front() == '/' ? 1 : 0;
}
