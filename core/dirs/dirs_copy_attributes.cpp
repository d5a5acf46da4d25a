#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

// What "cp -a" keeps of a service's own files: the ACLs and the user
// attributes. security.* and trusted.* say what the system grants, which a
// copy does not carry.
bool Kept(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access" ||
           name == "system.posix_acl_default";
}

// A file system that keeps no attributes of the kind.
bool Unsupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP;
}

// The whole of what get(buffer, size) gives, asked again when it grew
// meanwhile: false with errno.
template <typename Get>
bool GetWhole(std::string *pOut, Get get) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        pOut->assign(static_cast<size_t>(size), '\0');
        const ssize_t n = get(pOut->data(), pOut->size());
        if (n >= 0) {
            pOut->resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    errno = ERANGE;
    return false;
}

}  // namespace

bool CopyAttributes(int from, int to) {
    std::string names;
    if (!GetWhole(&names, [from](char *p, size_t n) { return flistxattr(from, p, n); }))
        return Unsupported(errno);
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!Kept(name)) continue;
        std::string value;
        if (!GetWhole(&value,
                      [&](char *p, size_t n) { return fgetxattr(from, name.c_str(), p, n); })) {
            if (errno == ENODATA) continue;  // gone since the listing
            return false;
        }
        if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 && !Unsupported(errno))
            return false;
    }
    return true;
}

}  // namespace qlibc::dirs
