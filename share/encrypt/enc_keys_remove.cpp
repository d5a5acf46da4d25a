/*
 * Undoes a share's encryption set-up: locks it, removes its backup and key files, clears the mount
 * point and moves the lower data to the share's path. Most steps are best effort, and their
 * failures do not stop the rest.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "share/encrypt/enc_internal.h"
#include "share/share/share_internal.h"

namespace drav::enc {

int KeysRemove(DRAV_SHARE_ENC_ACTION_ARG *pArg, bool forDelete) {
    DRAVSHARE *pShare = pArg->pShare;
    // Unlike Lock, this action never looks the share up by name; the caller must supply the record
    // with its path.
    if (pShare == nullptr || pShare->szPath == nullptr || pArg->name[0] == '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!NameSafe(pArg->name)) return -1;
    KeyPathDefault(pArg);
    (void)DRAVShareEncryptionPathGet(pArg);
    (void)DRAVShareEncryptionAction(DRAV_SHARE_ENC_LOCK, pArg);

    std::string backup;
    if (BackupKeyFind(pArg->name, &backup)) (void)unlink(backup.c_str());
    if (forDelete) {
        // The share goes: its mount point with what it holds.
        (void)SHAREIRemoveDir(pShare->szPath, 0);
        struct stat st;
        // Success is judged by whether the path is gone, since the rename below needs the name
        // free.
        if (lstat(pShare->szPath, &st) == 0) QLIBC_LOG(LOG_ERR, "failed to remove dir");
    } else if (!MountPointClean(pShare->szPath, pArg->name)) {
        QLIBC_LOG(LOG_ERR, "remove %s of share %s failed", pShare->szPath, pArg->name);
        return -1;
    }
    (void)unlink(pArg->keyFilePath);
    // The data takes the share's place only through a path without links.
    if (pArg->lowerPath[0] != '\0' &&
        drav::share::RenamePath(pArg->lowerPath, pShare->szPath) != drav::share::DirOpen::kDone) {
        QLIBC_LOG(LOG_ERR, "failed to rename %s - %s [%m]" QLIBC_ERR_STATE_FMT, pArg->lowerPath,
                  pShare->szPath, QLIBC_ERR_STATE_ARGS);
    }
    // Steps that were allowed to fail may have left an error code behind, and a deletion must not
    // report it.
    if (forDelete) QLIBCErrSet(0);
    return 0;
}

}  // namespace drav::enc
