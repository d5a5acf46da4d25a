#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

// What "cp -a" keeps of a service's own files: the ACLs and the user
// attributes. security.* and trusted.* say what the system grants, which a
// copy does not carry.
bool Carried(std::string_view name) {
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

bool KeepAttributes(const Made &made, const Kept &kept) {
    const bool open = made.fd >= 0;
    int first = 0;
    const auto note = [&first](bool done) {
        if (!done && first == 0) first = errno;
    };
    if (kept.owner != nullptr) {
        const uid_t uid = kept.owner->st_uid;
        const gid_t gid = kept.owner->st_gid;
        const int rc = open ? fchown(made.fd, uid, gid)
                            : fchownat(made.dir, made.name, uid, gid, AT_SYMLINK_NOFOLLOW);
        note(rc == 0 || errno == EPERM || errno == EINVAL);
    }
    if (kept.mode != static_cast<mode_t>(-1))
        note((open ? fchmod(made.fd, kept.mode) : fchmodat(made.dir, made.name, kept.mode, 0)) ==
             0);
    if (open && kept.attrsFrom >= 0) note(CopyAttributes(kept.attrsFrom, made.fd));
    if (kept.times != nullptr) {
        const struct timespec times[2] = {kept.times->st_atim, kept.times->st_mtim};
        note((open ? futimens(made.fd, times)
                   : utimensat(made.dir, made.name, times, AT_SYMLINK_NOFOLLOW)) == 0);
    }
    if (first == 0) return true;
    errno = first;
    return false;
}

bool CopyAttributes(int from, int to) {
    std::string names;
    if (!GetWhole(&names, [from](char *p, size_t n) { return flistxattr(from, p, n); }))
        return Unsupported(errno);
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!Carried(name)) continue;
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
