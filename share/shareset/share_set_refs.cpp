/*
 * Makes the settings that refer to a share by name or path follow it through a change, and puts
 * them back when the change is undone. References works through the NFS exports, copy
 * destinations, anonymous FTP root, default share and service links, noting in Change what it
 * altered. UndoReferences acts on those notes, so it also fits a run that stopped halfway. A copy
 * destination or FTP root that fails ends the change, while the other failures are only logged.
 */
#include <cstring>

#include "core/cxx/lock.h"
#include "drav/share_services.h"
#include "share/nfs/nfs_internal.h"
#include "share/shareset/shareset_internal.h"

namespace drav::shareset {

namespace {

constexpr const char kExports[] = "/etc/exports";
constexpr const char kKeyFormat[] = "%s=\"%s\"\n";

struct CopyFolder {
    int type;
    const char *feature, *key, *failure;
};
// The type also indexes Change::copyFolder, so a new row needs a value inside that array.
constexpr CopyFolder kCopyFolders[] = {
    {DRAV_USBCOPY_TYPE_SD, "sdcopy", "sdcopyfolder", "Failed to get SDCopy destination folder"},
    {DRAV_USBCOPY_TYPE_USB, "usbcopy", "usbcopyfolder", "Failed to get USBCopy destination folder"},
};

// The exports line of a path moved to another, under the exports lock.
bool ExportsMove(const char *szFrom, const char *szTo) {
    return nfs::UnderExportsLock(
        [&] { return DRAVNFSRuleChangePath(kExports, szFrom, szTo) == 0; });
}

// One key of the live information file written under its lock.
int InfoKeySet(const char *szKey, const char *szValue) {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) return -1;
    int rc = QLIBCFileSetKeyValue(kInfoConf, szKey, szValue, kKeyFormat);
    // A failed release is reported as a failed write, although the value may already be in the
    // file.
    if (lock.Release() != 0) rc = -1;
    return rc < 0 ? -1 : 0;
}

// A copy button's destination that names the old share names the new one.
int CopyFolderFollow(const CopyFolder &f, Change &c) {
    if (QLIBCINFODefaultIsYes(f.feature) != 1) return 0;
    char dest[492] = "";
    if (QLIBCFileGetKeyValue(kInfoConf, f.key, dest, sizeof(dest), 0) < 0) {
        QLIBC_LOG(LOG_ERR, "%s", f.failure);
        return -1;
    }
    if (strcmp(dest, c.szOld) != 0) return 0;
    if (USBCopySetDestFolder(f.type, c.pNew) != 0) {
        QLIBC_LOG(LOG_ERR, "%s", f.failure);
        return -1;
    }
    c.copyFolder[f.type] = true;
    return 0;
}

// The anonymous FTP root follows the name.
int FtpRootFollow(Change &c) {
    char root[492] = "";
    if (QLIBCFileGetKeyValue(kInfoConf, "ftpanonymousroot", root, sizeof(root), 0) < 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCFileGetKeyValue failed!! draverr=[0x%04X]", QLIBCErrGet());
        return -1;
    }
    // Case is ignored here, unlike for the copy destinations: a root of "Photo" follows the share
    // "photo".
    if (QLIBCUnicodeUTF8StrCaseCmp(root, c.szOld) != 0) return 0;
    if (InfoKeySet("ftpanonymousroot", c.pNew->szName) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCFileGetKeyValue failed!! draverr=[0x%04X]", QLIBCErrGet());
        return -1;
    }
    // Kept as it was spelled in the file, so an undo writes "Photo" back; a non-empty value also
    // marks the root as changed.
    c.ftpRoot = root;
    return 0;
}

// The default share follows the name; without one it is "public".
void DefShareFollow(Change &c) {
    char def[32] = "";
    const bool missing = QLIBCFileGetKeyValue(kInfoConf, "defshare", def, sizeof(def), 0) <= 0;
    if (missing) strcpy(def, "public");
    // With no defshare key, renaming "public" to "media" writes "media", and changing some other
    // share writes "public". With the key set to "photo", only a change of "photo" writes
    // anything.
    const char *value = nullptr;
    if (strcmp(c.pCur->szName, def) == 0)
        value = c.pNew->szName;
    else if (missing)
        value = "public";
    if (value == nullptr) return;
    // Comparing pointers marks the case where the name followed; a "public" written as the default
    // is not marked, so an undo leaves it.
    if (InfoKeySet("defshare", value) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "defshare", value);
    else
        c.defShare = value == c.pNew->szName;
}

}  // namespace

int References(Change &c) {
    const char *curPath = c.pCur->szPath, *newPath = c.pNew->szPath;
    // Exports name paths, so they change only when the data was renamed or moved, not for a new
    // name alone.
    if ((c.renamed || c.moved) && QLIBCINFODefaultIsYes("supportNFS") == 1) {
        if (ExportsMove(curPath, newPath))
            c.nfsChanged = true;
        else
            QLIBC_LOG(LOG_ERR, "Failed to change path from %s to %s", curPath, newPath);
    }
    for (const CopyFolder &f : kCopyFolders)
        if (CopyFolderFollow(f, c) != 0) return -1;
    if (FtpRootFollow(c) != 0) return -1;
    DefShareFollow(c);
    if (drav::services::ForShares().serviceShareUpdate(c.pCur->szName, c.pNew->szName, newPath) !=
        0)
        QLIBC_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", c.pCur->szName,
                  c.pNew->szName);
    else
        c.serviceLinks = true;
    return 0;
}

// A step that fails is logged and the rest still run. The notes are not cleared, and both shares
// must still hold the names and paths that References used.
void UndoReferences(Change &c) {
    const char *curPath = c.pCur->szPath, *newPath = c.pNew->szPath;
    if (c.nfsChanged && !ExportsMove(newPath, curPath))
        QLIBC_LOG(LOG_ERR, "Failed to change path from %s to %s", newPath, curPath);
    for (const CopyFolder &f : kCopyFolders)
        if (c.copyFolder[f.type] && USBCopySetDestFolder(f.type, c.pCur) != 0)
            QLIBC_LOG(LOG_ERR, "%s", f.failure);
    if (!c.ftpRoot.empty() && InfoKeySet("ftpanonymousroot", c.ftpRoot.c_str()) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "ftpanonymousroot",
                  c.ftpRoot.c_str());
    if (c.defShare && InfoKeySet("defshare", c.pCur->szName) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "defshare", c.pCur->szName);
    if (c.serviceLinks && drav::services::ForShares().serviceShareUpdate(
                              c.pNew->szName, c.pCur->szName, curPath) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", c.pNew->szName,
                  c.pCur->szName);
}

}  // namespace drav::shareset
