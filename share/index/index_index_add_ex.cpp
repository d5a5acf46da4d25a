/*
 * Decides whether a changed path concerns the media index and which queue line tells of it. Paths
 * are made canonical first, then tested against the index rules, then handed to
 * IndexQueueLineWrite. Renames look at both ends, since a move into or out of a recycle bin is
 * really a removal or an addition. A path that is not indexed returns 0 with nothing queued.
 */
#include <limits.h>
#include <sys/stat.h>

#include <string>

#include "share/index/index_internal.h"

namespace {

struct Canonical {
    char path[PATH_MAX] = {};
    bool ok = false;
};

bool Canon(const char *szPath, Canonical *pOut) {
    pOut->ok = IndexPathCanonicalGet(szPath, pOut->path, sizeof(pOut->path)) != nullptr;
    return pOut->ok;
}

int Rename(const char *szNew, const char *szOld, int mode, const char *szPrefix, int flag) {
    Canonical now, before;
    if (!Canon(szNew, &now) || !Canon(szOld, &before)) return QLIBC_FAIL(QLIBC_E_PARAM);
    int newInBin = 0, oldInBin = 0;
    const int newIndexed = IndexPathIsMediaIndexed(now.path, &newInBin);
    const int oldIndexed = IndexPathIsMediaIndexed(before.path, &oldInBin);
    if (!newIndexed && !oldIndexed) return 0;
    struct stat st = {};
    // The new path is the one examined, so the rename must already have happened on disk.
    if (stat(now.path, &st) != 0) return QLIBC_FAIL(QLIBC_E_NOENT);
    const bool dir = S_ISDIR(st.st_mode);
    (void)mode;  // the type of the new path decides
    // A path in the bin is never indexed itself, so the old path must have been for a removal to
    // matter.
    if (newInBin && oldIndexed)
        return IndexQueueLineWrite(before.path, nullptr, dir ? 7 : 2, szPrefix, flag);
    if (oldInBin && newIndexed)
        return IndexQueueLineWrite(now.path, nullptr, dir ? 3 : 1, szPrefix, flag);
    // Also reached when just one end is indexed; a file gives "n:new:old", a directory
    // "N:new:old".
    return IndexQueueLineWrite(now.path, before.path, dir ? 11 : 4, szPrefix, flag);
}

}  // namespace

int IndexIndexAddEx(const char *szPath, const char *szSecondPath, int mode, const char *szPrefix,
                    int flag) {
    if (IndexIsMediaIndexSupported() != 1) return 0;
    if (szPath == nullptr || ((mode == 4 || mode == 11) && szSecondPath == nullptr))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::index::PathsFitALine(szPath, szSecondPath)) return -1;
    // These two modes go out as given, with neither canonical form nor index test.
    if (mode == 8 || mode == 9)
        return IndexQueueLineWrite(szPath, szSecondPath, mode, szPrefix, flag);
    if (mode == 4 || mode == 11) return Rename(szPath, szSecondPath, mode, szPrefix, flag);
    Canonical canon;
    if (!Canon(szPath, &canon)) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (mode == 10) {
        struct stat st = {};
        // A path that cannot be examined is still queued under mode 10, in the caller's spelling.
        if (stat(canon.path, &st) != 0)
            return IndexQueueLineWrite(szPath, nullptr, mode, szPrefix, flag);
    }
    if (IndexPathIsMediaIndexed(canon.path, nullptr) != 1) return 0;
    return IndexQueueLineWrite(canon.path, nullptr, mode, szPrefix, flag);
}
