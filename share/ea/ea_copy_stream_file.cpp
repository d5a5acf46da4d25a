#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/dirs.h"
#include "share/ea/ea_internal.h"

using drav::ea::kPathMax;

int drav::ea::PrepareEADir(int type, const char *szDst, std::string *pDir, qlibc::Fd *pFd) {
    char dir[kPathMax];
    if (DRAVEADirPathGet(type, szDst, dir, sizeof(dir)) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDst);
        return -1;
    }
    // Made, or the directory form emptied and made again, through the
    // descriptors of one walk: a link as the "@eaDir" or the form is replaced
    // by the directory, and nothing outside the tree is ever emptied or made
    // through one.
    if (MakeEADir(type == DRAV_EA_PATH_DIR, dir, pFd, type == DRAV_EA_PATH_DIR) != 0) return -1;
    *pDir = dir;
    return 0;
}

int EACopyPrepareEADir(int type, const char *szDst, char *szOut, int cbOut) {
    std::string dir;
    qlibc::Fd fd;
    if (drav::ea::PrepareEADir(type, szDst, &dir, &fd) != 0) return -1;
    return drav::ea::Give(dir, szOut, cbOut);
}

int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove) {
    char from[kPathMax], to[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szSrc, szStream, from, sizeof(from)) != 0 ||
        DRAVEAPathGet(DRAV_EA_PATH_FILE, szDst, szStream, to, sizeof(to)) != 0)
        return -1;
    std::string eaDir;
    qlibc::Fd eaFd;
    if (drav::ea::PrepareEADir(DRAV_EA_PATH_FILE, szDst, &eaDir, &eaFd) != 0) return -1;
    // Without a stream there is nothing to carry; a link in a stream's place,
    // or on the way to it, is no stream.
    qlibc::dirs::Place sourcePlace;
    if (!drav::ea::IsSideFile(from) || !qlibc::dirs::PlaceOf(from, &sourcePlace)) return 0;
    // Into the walked "@eaDir" under a fresh name, then renamed over the
    // stream's: whatever is planted there is replaced, never written through.
    const std::string name(drav::ea::LastPart(to));
    if (!qlibc::dirs::CopyFileAt(sourcePlace.dir.Get(), sourcePlace.name.c_str(), eaFd.Get(),
                                 name.c_str()))
        return 0;  // as cp's own failure: the stream stays at the source
    if (blMove && unlinkat(sourcePlace.dir.Get(), sourcePlace.name.c_str(), 0) != 0 &&
        errno != ENOENT)
        return QLIBC_FAIL(QLIBC_E_CHILD);
    return 0;
}
