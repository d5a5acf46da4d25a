#include <fcntl.h>

#include <cerrno>

#include "share/ea/ea_internal.h"

namespace {

// Opens the stream through the descriptor of its walked directory: with
// O_CREAT that directory is made first (and replaces a link in its place),
// without it the walk is only entered. A link planted or swapped in on the way
// is never followed; the last name is opened as a side file of its own
// (OpenSideFileAt: no link, pipe or hard link is read or written).
int OpenStream(int type, const char *szPath, const char *szStreamPath, int flags) {
    qlibc::dirs::Place place;
    if (flags & O_CREAT) {
        char dir[drav::ea::kPathMax];
        if (DRAVEADirPathGet(type, szPath, dir, sizeof(dir)) != 0) return -1;
        if (drav::ea::MakeEADir(type == DRAV_EA_PATH_DIR, dir, &place.dir) != 0) return -1;
        place.name.assign(drav::ea::LastPart(szStreamPath));
    } else if (!qlibc::dirs::PlaceOf(szStreamPath, &place)) {
        return -1;
    }
    return drav::ea::OpenSideFileAt(place.dir.Get(), place.name.c_str(), flags, 0777, szStreamPath);
}

}  // namespace

int DRAVEAOpen(int type, const char *szPath, const char *szStream, int flags) {
    if (szPath == nullptr || szStream == nullptr) {
        errno = ENOENT;
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    char stream[drav::ea::kPathMax];
    if (DRAVEAPathGet(type, szPath, szStream, stream, sizeof(stream)) != 0) return -1;
    if (type == DRAV_EA_PATH_DIR) return OpenStream(type, szPath, stream, flags);
    int fd = OpenStream(type, szPath, stream, flags & ~O_CREAT);
    // A stream that is no side file of its own is replaced when the caller creates.
    if (fd >= 0 || (errno != ENOENT && (errno != EINVAL || (flags & O_CREAT) == 0))) return fd;
    (void)DRAVEAUpgrade(szPath, szStream);
    return OpenStream(type, szPath, stream, flags);
}

int DRAVEATypeOpen(int type, const char *szPath, const char *szStream, int flags, unsigned kind) {
    if (szPath == nullptr || szStream == nullptr || kind > 1) {
        errno = ENOENT;
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (kind == 0) return DRAVEAOpen(type, szPath, szStream, flags);
    char ad[drav::ea::kPathMax];
    if (DRAVEATypePathGet(type, szPath, szStream, ad, sizeof(ad), kind) != 0) {
        errno = ENOENT;
        return -1;
    }
    // The AppleDouble file beside its file, reached without a link.
    int fd = drav::ea::OpenSideFile(ad, flags & ~O_CREAT, 0, true);
    if (fd < 0 && errno == ENOENT) {
        QLIBC_ERR(QLIBC_E_NOENT);
        errno = ENOENT;
    }
    return fd;
}
