#include <cerrno>
#include <cstring>

#include "core/cxx/paths.h"
#include "share/ea/ea_internal.h"

std::string drav::ea::WithoutSlash(const char *szPath) {
    std::string path(szPath);
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::string_view drav::ea::DirPart(std::string_view path) {
    // Everything up to the last part, its '/' kept, so that the two joined
    // give the path back as it was; a path ending in '/' has an empty last part.
    if (path.ends_with('/')) return path;
    return path.substr(0, path.size() - qlibc::CutLast(path).name.size());
}

std::string_view drav::ea::LastPart(std::string_view path) {
    return path.substr(DirPart(path).size());
}

int drav::ea::Give(const std::string &result, char *szOut, int cbOut, size_t limit) {
    if (result.size() + 1 > static_cast<size_t>(cbOut) || result.size() > limit) {
        errno = ENAMETOOLONG;
        return QLIBC_FAIL(DRAV_E_EA_NAMELEN);
    }
    memcpy(szOut, result.c_str(), result.size() + 1);
    return 0;
}

std::string drav::ea::EADirOf(const std::string &path) {
    static constexpr std::string_view kEADir = "@eaDir";
    size_t at = path.find(kEADir);
    return at == std::string::npos ? std::string() : path.substr(0, at + kEADir.size());
}
