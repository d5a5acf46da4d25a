#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/paths.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "drav_storage.h"
#include "share/ea/ea_internal.h"

namespace {

using drav::ea::kPathMax;

// A side file carried to the destination: removed at the source on a move
// once its copy or conversion ended well.
struct Carried {
    std::string path;
    bool ok = false;
};

void TooLong(const char *szName) {
    QLIBC_LOG(LOG_ERR, "filename too long: [%s].", szName);
}

// Removes the directory form name of the "@eaDir" open as eaFd with what it
// holds, through descriptors (a link inside removed, never entered); logs
// what stayed.
void RemoveForm(int eaFd, const char *szName, const std::string &shown) {
    if (!qlibc::dirs::RemoveTree(eaFd, szName))
        QLIBC_LOG(LOG_ERR, "Failed to rm -rf %s. %m", shown.c_str());
}

// One AppleDouble-form side file converted to the destination's place
// (EACopyAdoubleV2 mode 1 into a stream, mode 0 into an AppleDouble file).
int Convert(const char *szFrom, const char *szTo, int mode, Carried *pCarried) {
    int rc = drav::ea::CopyAdoubleV2(szFrom, szTo, mode, true);
    if (rc != 0) {
        if (mode == 1)
            QLIBC_LOG(LOG_ERR, "Failed to copy %s to %s, reason = %d.\n", szFrom, szTo, rc);
        else
            QLIBC_LOG(LOG_ERR, "Failed to copy %s to %s, reason = %d.", szFrom, szTo, rc);
        return -1;
    }
    pCarried->ok = true;
    return 0;
}

// The resource side between FAT or NTFS volumes: the AppleDouble file copied.
// 0 go on, 1 end the copy with 0, -1 fail.
int AppleDoubleToAppleDouble(const char *szSrc, const char *szDst, Carried *pCarried) {
    char from[kPathMax], to[kPathMax];
    if (DRAVEAADPathGet(szSrc, from, sizeof(from)) != 0 ||
        DRAVEAADPathGet(szDst, to, sizeof(to)) != 0) {
        if (QLIBCErrGet() != DRAV_E_EA_NAMELEN) return -1;
        TooLong(szSrc);
        TooLong(szDst);
        return 1;
    }
    pCarried->path = from;
    // Nothing to copy without the file; a link in its place is none.
    if (!drav::ea::IsSideFile(from)) return 0;
    // Copied between the walked directories, renamed over the destination's
    // name: a link planted there is replaced, never written through.
    pCarried->ok = drav::ea::CopySideFile(from, to);
    return 0;
}

// The resource side from FAT or NTFS to ext: the AppleDouble file converted
// into the destination's resource stream.
int AppleDoubleToResource(const char *szSrc, const char *szDst, Carried *pCarried) {
    char from[kPathMax], eaDir[kPathMax], to[kPathMax];
    if (DRAVEAADPathGet(szSrc, from, sizeof(from)) != 0 ||
        EACopyPrepareEADir(DRAV_EA_PATH_FILE, szDst, eaDir, sizeof(eaDir)) != 0 ||
        DRAVEAPathGet(DRAV_EA_PATH_FILE, szDst, DRAV_EA_RESOURCE, to, sizeof(to)) != 0) {
        if (QLIBCErrGet() == DRAV_E_EA_NAMELEN) {
            TooLong(szSrc);
            return 1;
        }
        QLIBC_LOG(LOG_ERR, "Fail to generate path." QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    pCarried->path = from;
    if (!drav::ea::IsSideFile(from)) return 0;
    return Convert(from, to, 1, pCarried);
}

// The resource side from ext to FAT or NTFS: the resource stream converted
// into the destination's AppleDouble file, its name made safe for FAT.
int ResourceToAppleDouble(const char *szSrc, const char *szDst, Carried *pCarried) {
    int upgraded = DRAVEAUpgrade(szSrc, DRAV_EA_RESOURCE);
    if (upgraded == -1) {
        QLIBC_LOG(LOG_ERR, "Fail to upgrade %s. DravErr=" QLIBC_ERR_STATE_FMT, szSrc,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (upgraded == 2) return 1;
    char from[kPathMax], ad[kPathMax], to[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szSrc, DRAV_EA_RESOURCE, from, sizeof(from)) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to generate path of %s.", szSrc);
        return -1;
    }
    // A resource stream reached through a link counts as none.
    if (!drav::ea::IsSideFile(from)) return 1;
    if (DRAVEAADPathGet(szDst, ad, sizeof(ad)) != 0) {
        if (QLIBCErrGet() == DRAV_E_EA_NAMELEN) {
            TooLong(szDst);
            return 1;
        }
        QLIBC_LOG(LOG_ERR, "Fail to generate path of %s.", szDst);
        return -1;
    }
    if (CopyStrReplaceFATReservedChar(ad, to, sizeof(to)) != 0) return -1;
    pCarried->path = from;
    return Convert(from, to, 0, pCarried);
}

// An ext file moved to FAT or NTFS leaves its attribute stream, and
// its directory form unless that is carried, once the attributes were carried.
void RemoveExtSideFiles(const char *szSrc, bool streamsOk, bool withDirForm) {
    int upgraded = DRAVEAUpgrade(szSrc, DRAV_EA_STREAM_NAME);
    char stream[kPathMax];
    if (streamsOk && (upgraded == 0 || upgraded == 1) &&
        DRAVEAPathGet(DRAV_EA_PATH_FILE, szSrc, DRAV_EA_STREAM_NAME, stream, sizeof(stream)) == 0 &&
        drav::ea::IsSideFile(stream))
        (void)drav::ea::UnlinkSideFile(stream);
    if (withDirForm) return;
    char form[kPathMax];
    if (DRAVEADirPathGet(DRAV_EA_PATH_DIR, szSrc, form, sizeof(form)) != 0) return;
    // A link as "@eaDir" or as the form is removed itself, never entered.
    qlibc::dirs::Place eaDirPlace;
    bool linked = false;
    qlibc::Fd eaFd(drav::ea::OpenEADirOf(form, &eaDirPlace, &linked));
    if (linked) (void)unlinkat(eaDirPlace.dir.Get(), eaDirPlace.name.c_str(), 0);
    if (!eaFd.Ok()) return;
    const std::string name(drav::ea::LastPart(drav::ea::WithoutSlash(form)));
    if (qlibc::dirs::KindAt(eaFd.Get(), name.c_str()) != qlibc::dirs::Kind::kMissing)
        RemoveForm(eaFd.Get(), name.c_str(), form);
}

// One regular entry of a directory form moved (renamed, or copied and
// unlinked across file systems, as mv does) or copied as "cp -f" into the
// destination's form, then given mode 0777: all through the walked
// descriptors, a link planted in the destination replaced, never followed.
bool CarryEntry(int srcFd, int dstFd, const char *szName, int blMove) {
    if (!blMove) return qlibc::dirs::CopyFileAt(srcFd, szName, dstFd, szName, {.mode = 0777});
    if (renameat(srcFd, szName, dstFd, szName) != 0) {
        if (errno != EXDEV ||
            !qlibc::dirs::CopyFileAt(srcFd, szName, dstFd, szName, {.all = true}) ||
            unlinkat(srcFd, szName, 0) != 0)
            return false;
    }
    (void)drav::ea::ChmodAt(dstFd, szName, 0777);
    return true;
}

// The entries of the source's directory form (name of the "@eaDir" open as
// srcEaFd, open itself as srcFd) into the destination's, open as dstFd; on a
// move the form goes once every regular entry was carried. A link among them
// is never followed (a move unlinks it). False when the form cannot be read,
// also part way: then it stays whole at the source.
bool CarryDirForm(int srcEaFd, int srcFd, int dstFd, const std::string &from, int blMove,
                  bool rawKind) {
    bool all = true;
    const auto carry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        unsigned char kind = m.type;
        if (rawKind || kind == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (rawKind)
                    QLIBC_LOG(LOG_ERR, "failed to stat src path = %s, reason=%s",
                              (from + "/" + m.name).c_str(), strerror(errno));
                all = false;
                return false;
            }
            kind = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_DIR;
        }
        if (kind == DT_LNK) {
            if (blMove) (void)unlinkat(m.dir, m.name, 0);
        } else if (kind != DT_REG) {
            // Not carried: on a move it stays at the source, and so does the form.
            all = false;
        } else if (!CarryEntry(m.dir, dstFd, m.name, blMove)) {
            if (blMove) QLIBC_LOG(LOG_ERR, "Failed to cp -f %s. %m", (from + "/" + m.name).c_str());
            all = false;
        }
        return false;
    };
    if (!qlibc::dirs::EachEntryIn(srcFd, carry)) {
        QLIBC_LOG(LOG_ERR, "Failed to opendir %s, reason = %s.", from.c_str(), strerror(errno));
        return false;
    }
    if (blMove && all) RemoveForm(srcEaFd, std::string(drav::ea::LastPart(from)).c_str(), from);
    return true;
}

// The destination's directory form could not be prepared.
int DirFormNotPrepared(const char *szSrc, const char *szDst, int blFileIndex, int blMediaIndex) {
    // The source's form stays where it is: a move never loses it.
    if (blMediaIndex == 1) (void)DRAVIndexPathAdd(szDst, nullptr, 2);
    if (blFileIndex == 1) IndexFIndexAdd(szSrc, nullptr, 2);
    return -1;
}

// The index queues told of the entry copied or moved (isDir: a copy's
// destination is a directory).
void NotifyCopied(const char *szSrc, const char *szDst, int blMove, bool isDir, int blFileIndex,
                  int blMediaIndex) {
    if (blMove) {
        if (blMediaIndex == 1) (void)DRAVIndexPathAdd(szDst, szSrc, 4);
        if (blFileIndex == 1) {
            IndexFIndexAdd(szSrc, nullptr, 6);
            IndexFIndexAdd(szDst, nullptr, 3);
        }
        return;
    }
    if (blMediaIndex == 1) (void)DRAVIndexPathAdd(szDst, nullptr, isDir ? 3 : 1);
    if (blFileIndex == 1) IndexFIndexAdd(szDst, nullptr, 1);
}

// The kind of the path's directory, or of the path; -1 logged.
int KindOf(const char *szPath, bool ofDirectory) {
    std::string path(szPath);
    if (ofDirectory) {
        const std::string_view parent = qlibc::CutLast(szPath).parent;
        if (parent.empty()) {
            QLIBC_LOG_AT(LOG_ERR, "(%s) Failed to strrchr '/' of %s, reason=%s.\n", "DRAVEACopy",
                         szPath, strerror(errno));
            return -1;
        }
        path = parent;
    }
    int kind = DRAVGetFSType(path.c_str(), 0);
    if (kind < 0)
        QLIBC_LOG_AT(LOG_ERR, "(%s) Failed to get fs type of %s.\n", "DRAVEACopy", szPath);
    return kind;
}

}  // namespace

int DRAVEACopy(const char *szSrc, const char *szDst, int blMove, int blWithDirForm, int srcType,
               int dstType, int blFileIndex, int blMediaIndex) {
    if (szSrc == nullptr || szDst == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    bool rawKind = srcType == drav::ea::kRawMagicKind;
    if (rawKind) srcType = 0;
    if (srcType == -1 && (srcType = KindOf(szSrc, false)) < 0) return -1;
    if (dstType == -1 && (dstType = KindOf(szDst, true)) < 0) return -1;
    bool neitherAppleDouble =
        !drav::ea::IsAppleDoubleKind(srcType) && !drav::ea::IsAppleDoubleKind(dstType);

    Carried carried;
    int step = 0;
    if (drav::ea::IsAppleDoubleKind(srcType) && drav::ea::IsAppleDoubleKind(dstType))
        step = AppleDoubleToAppleDouble(szSrc, szDst, &carried);
    else if (drav::ea::IsAppleDoubleKind(srcType) && dstType == 2)
        step = AppleDoubleToResource(szSrc, szDst, &carried);
    else if (srcType == 2 && drav::ea::IsAppleDoubleKind(dstType))
        step = ResourceToAppleDouble(szSrc, szDst, &carried);
    else if (neitherAppleDouble)
        blWithDirForm = 1;
    if (step != 0) return step == 1 ? 0 : -1;

    bool streamsOk = EACopyStreams(szSrc, szDst, blMove, srcType, dstType) >= 0;

    if (blMove) {
        if (srcType == 2 && drav::ea::IsAppleDoubleKind(dstType))
            RemoveExtSideFiles(szSrc, streamsOk, blWithDirForm);
        if (!neitherAppleDouble && !carried.path.empty() && carried.ok && streamsOk &&
            drav::ea::UnlinkSideFile(carried.path.c_str()) != 0 && errno != ENOENT)
            QLIBC_ERR(QLIBC_E_CHILD);
    }

    std::string form;
    if (blWithDirForm) {
        char from[kPathMax];
        if (DRAVEADirPathGet(DRAV_EA_PATH_DIR, szSrc, from, sizeof(from)) != 0) return -1;
        form = from;
        // The form entered only through descriptors that follow no link: a
        // link as "@eaDir" or as the form counts as none (a move unlinks it).
        qlibc::dirs::Place eaDirPlace;
        bool linked = false;
        qlibc::Fd eaFd(drav::ea::OpenEADirOf(form, &eaDirPlace, &linked));
        qlibc::Fd formFd;
        if (eaFd.Ok()) {
            std::string name(drav::ea::LastPart(form));
            formFd = qlibc::dirs::OpenEntry(eaFd.Get(), name.c_str());
            if (!formFd.Ok() && blMove &&
                qlibc::dirs::KindAt(eaFd.Get(), name.c_str()) == qlibc::dirs::Kind::kLink)
                (void)unlinkat(eaFd.Get(), name.c_str(), 0);
        } else if (blMove && linked) {
            (void)unlinkat(eaDirPlace.dir.Get(), eaDirPlace.name.c_str(), 0);
        }
        if (formFd.Ok()) {
            std::string to;
            qlibc::Fd toFd;
            if (drav::ea::PrepareEADir(DRAV_EA_PATH_DIR, szDst, &to, &toFd) != 0)
                return DirFormNotPrepared(szSrc, szDst, blFileIndex, blMediaIndex);
            if (!CarryDirForm(eaFd.Get(), formFd.Get(), toFd.Get(), form, blMove, rawKind))
                return -1;
        }
    }
    if (form.empty()) form = carried.path;

    if (blMove && !form.empty()) (void)DRAVEADirRemoveIfEmpty(form.c_str());
    struct stat st;
    const bool isDir = !blMove && stat(szDst, &st) == 0 && S_ISDIR(st.st_mode);
    NotifyCopied(szSrc, szDst, blMove, isDir, blFileIndex, blMediaIndex);
    (void)DRAVEAArchiveBitSet(szDst);
    return 0;
}

void drav::ea::CarriedNothing(const char *szSrc, const char *szDst, int dstFd, bool isDir,
                              int blMove, int blFileIndex, int blMediaIndex) {
    NotifyCopied(szSrc, szDst, blMove, isDir, blFileIndex, blMediaIndex);
    (void)qlibc::platform::SmbAttr().fileControl(dstFd, qlibc::platform::kSmbSetArchive, szDst);
}
