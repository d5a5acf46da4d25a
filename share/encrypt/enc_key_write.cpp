/*
 * Wraps a share's key into its key file, or into an export file, and keeps a dated backup beside
 * the key file. KeyWrite picks the key and the wrapping passphrase by mode, makes sure of the key
 * directory, and feeds both secrets to the wrap tool. Only after that may the backup be refreshed,
 * because it is a copy of the file just written. Export files get no backup.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "share/encrypt/enc_internal.h"

namespace drav::enc {
namespace {

// The backup a key file replaces: "<key directory>/<name>@<seconds>".
void BackupMake(const char *szName, const char *szKeyFile, std::string *pBackup) {
    // A share "photos" at second 1700000000 gets "/usr/drav/etc/.encrypt/photos@1700000000".
    // BackupKeyFind relies on this '@' to tell backups from key files.
    char szPath[4096];
    snprintf(szPath, sizeof(szPath), "%s/%s@%ld", kKeyDir, szName,
             static_cast<long>(qlibc::platform::Machine().now()));
    *pBackup = szPath;
    // A failed copy leaves no good backup.
    if (!qlibc::dirs::CopyFilePath(szKeyFile, szPath))
        QLIBC_LOG(LOG_ERR, "cp %s %s failed", szKeyFile, szPath);
}

void BackupFollow(const DRAV_SHARE_ENC_ACTION_ARG *pArg, int mode) {
    std::string backup;
    if (BackupKeyFind(pArg->name, &backup)) {
        struct stat st;
        // A password replaces the backup every time. A stored key does so only when the backup
        // cannot be examined or is not 64 bytes long, and in crypt mode an existing backup is
        // kept.
        bool replace =
            mode == kModePassword ||
            (mode == kModeStored && (stat(backup.c_str(), &st) != 0 || st.st_size != 64));
        if (!replace) return;
        (void)unlink(backup.c_str());
        BackupMake(pArg->name, pArg->keyFilePath, &backup);
        QLIBC_LOG(LOG_ERR, "share[%s] restore key file", pArg->name);
    } else if (mode == kModePassword || mode == kModeCrypt) {
        // Without a backup, only the password and crypt modes make one; stored mode leaves things
        // as they are.
        BackupMake(pArg->name, pArg->keyFilePath, &backup);
        QLIBC_LOG(LOG_ERR, "first mount enc share[%s], backup key file[%s]", pArg->name,
                  backup.c_str());
    }
}

// The export file made by this library, so that the tool writes into a fresh
// file of root's and never through a link planted at its name.
bool ExportFileMake(const char *szPath) {
    // A missing file is the normal case. Any other failure means that the old entry may still be
    // there, which O_EXCL below would refuse anyway.
    if (unlink(szPath) != 0 && errno != ENOENT) {
        QLIBC_LOG(LOG_ERR, "unlink(%s) failed. errno=%d/%m", szPath, errno);
        return QLIBC_FAIL_AS(QLIBC_E_WRITE, false);
    }
    // O_EXCL makes the open fail if something appears at the name after the unlink. The descriptor
    // closes on return and leaves an empty file with mode 0600 for the tool to fill.
    const qlibc::Fd fd(open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Ok()) {
        QLIBC_LOG(LOG_ERR, "open(%s) failed. errno=%d/%m", szPath, errno);
        return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    }
    return true;
}

}  // namespace

bool BackupKeyFind(const char *szName, std::string *pPath) {
    bool found = false;
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (strchr(m.name, '@') == nullptr) return false;
        char szShare[257] = {};
        char szRest[256] = {};
        // The scan splits at the first '@', and the width of 256 leaves room for the NUL in
        // szShare. One conversion is enough, so "photos@" counts as a backup too, while a name
        // that starts with '@' converts nothing and is passed over. Case is ignored:
        // "Photos@1700000000" belongs to share "photos".
        if (sscanf(m.name, "%256[^@]@%255s", szShare, szRest) < 1) return false;
        if (QLIBCUnicodeUTF8StrCaseCmp(szShare, szName) != 0) return false;
        *pPath = std::string(kKeyDir) + "/" + m.name;
        found = true;
        return true;
    };
    // A listing that failed part way may have hidden the backup: no answer.
    if (!qlibc::dirs::EachEntryInRootDir(kKeyDir, each)) {
        QLIBC_ERR(QLIBC_E_OPEN);
        QLIBC_LOG(LOG_ERR, "can't open dir [%s]" QLIBC_ERR_STATE_FMT, kKeyDir,
                  QLIBC_ERR_STATE_ARGS);
        return false;
    }
    return found;
}

int KeyWrite(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (pArg->name[0] == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!NameSafe(pArg->name)) return -1;
    KeyPathDefault(pArg);

    const int mode = pArg->keyMode;
    Secret key, pass;
    switch (mode) {
        case kModePassword:
            // Here the password itself is the key, and only its wrapping depends on the share
            // name.
            if (!WrapPassGet(pArg->name, &pass)) return -1;
            memcpy(key.sz, pArg->password, sizeof(pArg->password));
            break;
        case kModeCrypt:
            // The wrapping passphrase does double duty: it is also the crypt setting, from which
            // crypt takes just the "$1$" prefix and the salt.
            if (!WrapPassGet(pArg->name, &pass) || !Md5Crypt(pArg->password, pass.sz, &key))
                return -1;
            break;
        case kModeStored:
            // A stored password becomes its MD5-crypt string.
            if (KeyVerify(pArg) != 0 || !WrapPassGet(pArg->name, &pass) ||
                !Md5Crypt(pArg->password, pass.sz, &key))
                return -1;
            break;
        case kModeExport:
            // The export passphrase does not depend on the share name. The path set below
            // overrides the key file path in the caller's argument, even one that was given.
            if (!ExportPassGet(&pass)) return -1;
            memcpy(key.sz, pArg->password, sizeof(pArg->password));
            if (!qlibc::CopyWhole(pArg->keyFilePath, ExportPath(pArg->name)))
                return QLIBC_FAIL(QLIBC_E_PARAM);
            break;
        default:
            return -1;
    }

    // The secrets are ready by now, so a bad password or salt fails before anything on disk is
    // touched.
    DirResult dir = DirEnsure(kKeyDir);
    if (dir == kDirMkdirFailed) QLIBC_LOG(LOG_ERR, "Failed to create encrypt key dir.");
    if (dir == kDirBadState || dir == kDirMkdirFailed) return -1;
    (void)chmod(kKeyDir, 0700);
    if (mode == kModeExport && !ExportFileMake(pArg->keyFilePath)) return -1;

    // The tool reads the key from the first line and the wrapping passphrase from the second;
    // swapping them would wrap the wrong secret.
    if (!ToolRunLines(kWrapTool, pArg->keyFilePath, key.sz, pass.sz)) {
        QLIBC_LOG(LOG_ERR, "wrap key failed.");
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    if (mode != kModeExport) BackupFollow(pArg, mode);
    return 0;
}

}  // namespace drav::enc
