#include <limits.h>
#include <stdlib.h>

#include "core/cxx/fixed.h"
#include "share/index/index_internal.h"

char *IndexPathCanonicalGet(const char *szPath, char *szBuf, int cbBuf) {
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) return nullptr;
    const std::string joined = drav::index::Joined(szPath);
    // The homes link stays as it is: the indexer knows the users by it.
    std::string canonical = joined;
    if (!joined.starts_with("/var/services/homes/")) {
        char resolved[PATH_MAX];
        if (realpath(joined.c_str(), resolved) != nullptr) canonical = resolved;
    }
    if (!qlibc::CopyWhole(szBuf, static_cast<size_t>(cbBuf), canonical)) {
        QLIBC_ERR(QLIBC_E_BUFFER);
        return nullptr;
    }
    return szBuf;
}
