/*
 * Moves a share's key file along when the share is renamed. The old name comes from pShare and the
 * new one from name; equal names end the call before any file is touched. The key file is first
 * rewrapped at its old path, from the old name's passphrase to the new name's, and then renamed
 * within the key directory.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "share/encrypt/enc_internal.h"

namespace drav::enc {

int RenameFollow(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (pArg->pShare == nullptr || pArg->pShare->szName == nullptr || pArg->name[0] == '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *szOld = pArg->pShare->szName;
    if (!NameSafe(szOld) || !NameSafe(pArg->name)) return -1;
    if (strcmp(szOld, pArg->name) == 0) return 0;

    // Whatever path the caller put in keyFilePath is replaced by the old name's default path.
    snprintf(pArg->keyFilePath, sizeof(pArg->keyFilePath), "%s/%s", kKeyDir, szOld);
    const std::string newPath = std::string(kKeyDir) + "/" + pArg->name;
    Secret oldPass, newPass;
    if (!WrapPassGet(szOld, &oldPass) || !WrapPassGet(pArg->name, &newPass)) return -1;
    if (!ToolRunLines(kRewrapTool, pArg->keyFilePath, oldPass.sz, newPass.sz)) {
        QLIBC_LOG(LOG_ERR, "rewrap key failed.");
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    // Backup key files keep their old names.
    if (rename(pArg->keyFilePath, newPath.c_str()) != 0) {
        QLIBC_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", pArg->keyFilePath,
                  newPath.c_str(), errno);
        return QLIBC_FAIL(QLIBC_E_RENAME);
    }
    return 0;
}

}  // namespace drav::enc
