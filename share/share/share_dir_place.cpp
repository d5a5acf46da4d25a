/*
 * Turns a share path into an open parent directory and a last name, then opens or renames relative
 * to that descriptor, so that the full path is not walked a second time. OpenShareDir and
 * RenamePath both begin with PlaceOrRefuse and hand its refusal on unchanged. errno carries the
 * reason from step to step, so no call that may change it can go between a failure and its test.
 */
#include <cstdio>

#include <cerrno>

#include "share/share/share_internal.h"

namespace drav::share {

DirOpen PlaceOrRefuse(const char *szPath, qlibc::dirs::Place *pOut, qlibc::dirs::Kind *pKind,
                      std::source_location where) {
    using qlibc::dirs::Kind;
    bool placed = szPath != nullptr && qlibc::dirs::OpenParent(szPath, pOut);
    if (placed) {
        const Kind kind = qlibc::dirs::KindAt(pOut->dir.Get(), pOut->name.c_str());
        if (pKind != nullptr) *pKind = kind;
        if (kind == Kind::kLink) {
            // Finding a link is no failed call, so errno is set by hand for the test below to
            // count it as a refusal.
            errno = ELOOP;
            placed = false;
        }
    }
    if (placed) return DirOpen::kDone;
    // Any other errno, such as ENOENT for a missing parent, is left to the caller without a log
    // line.
    if (szPath != nullptr && errno != ELOOP && errno != EINVAL) return DirOpen::kFailed;
    RefusePath(szPath, where);
    return DirOpen::kRefused;
}

void RefusePath(const char *szPath, std::source_location where) {
    // Kept because logging and recording may change errno, which callers still read.
    const int err = errno;
    qlibc::LogAt(where, LOG_ERR, "The path [%s] passes through a link or a dot part: refused",
                 szPath != nullptr ? szPath : "(null)");
    qlibc::ErrAt(DRAV_E_SHARE_PATH, where);
    errno = err;
}

DirOpen OpenShareDir(const char *szPath, const qlibc::dirs::Make *make, qlibc::Fd *pDir,
                     std::source_location where) {
    using qlibc::dirs::Kind;
    qlibc::dirs::Place place;
    Kind kind = Kind::kMissing;
    const DirOpen placed = PlaceOrRefuse(szPath, &place, &kind, where);
    if (placed == DirOpen::kRefused) return placed;
    // Without make, a missing entry or a plain file ends here; with make, both go on to OpenEntry.
    if (placed == DirOpen::kDone && kind != Kind::kDir && make == nullptr) return DirOpen::kNone;
    if (placed != DirOpen::kDone)
        return make == nullptr && errno == ENOENT ? DirOpen::kNone : DirOpen::kFailed;
    *pDir = qlibc::dirs::OpenEntry(place.dir.Get(), place.name.c_str(), make);
    if (pDir->Ok()) return DirOpen::kDone;
    if (errno != ELOOP) return DirOpen::kFailed;
    // A link planted between the look and the open.
    RefusePath(szPath, where);
    return DirOpen::kRefused;
}

DirOpen RenamePath(const char *szFrom, const char *szTo, std::source_location where) {
    qlibc::dirs::Place from, to;
    const DirOpen placed = PlaceOrRefuse(szFrom, &from, nullptr, where);
    if (placed != DirOpen::kDone) return placed;
    // Both places are found before anything moves, so a refused target leaves the source where it
    // was.
    const DirOpen placedTo = PlaceOrRefuse(szTo, &to, nullptr, where);
    if (placedTo != DirOpen::kDone) return placedTo;
    return renameat(from.dir.Get(), from.name.c_str(), to.dir.Get(), to.name.c_str()) == 0
               ? DirOpen::kDone
               : DirOpen::kFailed;
}

}  // namespace drav::share
