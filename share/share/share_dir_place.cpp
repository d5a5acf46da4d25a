#include <cstdio>

#include <cerrno>

#include "share/share/share_internal.h"

namespace drav::share {

bool PlaceOf(const char *szPath, DirPlace *pOut, std::source_location where) {
    using qlibc::dirs::Kind;
    pOut->refused = false;
    bool placed = szPath != nullptr && qlibc::dirs::OpenParent(szPath, &pOut->parent, &pOut->name);
    if (placed) {
        pOut->kind = qlibc::dirs::KindAt(pOut->parent.Get(), pOut->name.c_str());
        if (pOut->kind == Kind::kLink) {
            errno = ELOOP;
            placed = false;
        }
    }
    if (placed) return true;
    if (szPath != nullptr && errno != ELOOP && errno != EINVAL) return false;
    pOut->refused = true;
    RefusePath(szPath, where);
    return false;
}

void RefusePath(const char *szPath, std::source_location where) {
    const int err = errno;
    qlibc::LogAt(where, LOG_ERR, "The path [%s] passes through a link or a dot part: refused",
                 szPath != nullptr ? szPath : "(null)");
    qlibc::ErrAt(DRAV_E_SHARE_PATH, where);
    errno = err;
}

DirOpen OpenShareDir(const char *szPath, const qlibc::dirs::Make *make, qlibc::Fd *pDir,
                     std::source_location where) {
    using qlibc::dirs::Kind;
    DirPlace place;
    const bool placed = PlaceOf(szPath, &place, where);
    if (place.refused) return DirOpen::kRefused;
    if (placed && place.kind != Kind::kDir && make == nullptr) return DirOpen::kNone;
    if (!placed) return make == nullptr && errno == ENOENT ? DirOpen::kNone : DirOpen::kFailed;
    pDir->Reset(qlibc::dirs::OpenEntry(place.parent.Get(), place.name.c_str(), make));
    if (pDir->Ok()) return DirOpen::kDone;
    if (errno != ELOOP) return DirOpen::kFailed;
    // A link planted between the look and the open.
    RefusePath(szPath, where);
    return DirOpen::kRefused;
}

DirOpen RenamePath(const char *szFrom, const char *szTo, std::source_location where) {
    DirPlace from, to;
    if (PlaceOf(szFrom, &from, where) && PlaceOf(szTo, &to, where) &&
        renameat(from.parent.Get(), from.name.c_str(), to.parent.Get(), to.name.c_str()) == 0)
        return DirOpen::kDone;
    return from.refused || to.refused ? DirOpen::kRefused : DirOpen::kFailed;
}

}  // namespace drav::share
