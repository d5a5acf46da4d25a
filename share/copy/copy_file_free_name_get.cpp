#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/paths.h"
#include "share/copy/copy_internal.h"

namespace {

constexpr int kMaxTries = 98;

}  // namespace

int DRAVCopyFileFreeNameGet(const char *szPath, char *szOut, int cbOut) {
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string stem = szPath, ext;
    const std::string_view name = qlibc::CutLast(stem).name;
    const size_t last = static_cast<size_t>(name.data() - stem.data());
    size_t dot = stem.rfind('.');
    // A name whose only '.' comes first (".profile") has no extension, nor has
    // a path ending in '/' (the numbers go after it as they always did).
    bool hasExt = dot != std::string::npos && dot > last && last + name.size() == stem.size();
    if (hasExt) {
        ext = stem.substr(dot + 1);
        stem.resize(dot);
    }
    for (int n = 1; n <= kMaxTries; ++n) {
        int len = hasExt ? snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d).%s", stem.c_str(),
                                    n, ext.c_str())
                         : snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d)", stem.c_str(), n);
        if (len < 0 || len >= cbOut) return QLIBC_FAIL(QLIBC_E_PARAM);
        struct stat st;
        if (lstat(szOut, &st) != 0 && errno == ENOENT) return 0;
    }
    return QLIBC_FAIL(DRAV_E_COPY_NONAME);
}
