#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/child.h"
#include "share/encrypt/enc_internal.h"
#include "share/share/share_internal.h"

namespace drav::enc {
namespace {

// The lower directory and the mount point, each made with mode 0777 when
// missing (a file of its name removed first), never through a link: the
// mount would land wherever one led. Both stay open for the mount.
bool MountDirsEnsure(const char *szLower, const char *szPath, qlibc::Fd *pLower,
                     qlibc::Fd *pPoint) {
    const qlibc::dirs::Make make{.mode = 0777, .replaceFile = true};
    for (auto [dir, fd] : {std::pair{szLower, pLower}, std::pair{szPath, pPoint}}) {
        const drav::share::DirOpen r = drav::share::OpenShareDir(dir, &make, fd);
        if (r == drav::share::DirOpen::kDone) continue;
        if (r != drav::share::DirOpen::kRefused) {
            QLIBC_ERR(QLIBC_E_WRITE);
            QLIBC_LOG(LOG_ERR, "Failed to mkdir(%s)", dir);
        }
        return false;
    }
    return true;
}

// The passphrase reaches the mount program on its standard input, a pipe that
// its options name, never in its arguments. The program is given the two
// walked folders through this process's descriptors, so that a link swapped in
// on either path after the walk cannot move the mount onto its target. False
// when it cannot be run or fails: a share reported unlocked without its mount
// would take plain data.
bool Mount(const char *szLower, const char *szPath, const qlibc::Fd &lower, const qlibc::Fd &point,
           int keyBytes, const char *szPassword) {
    char szOptions[256];
    snprintf(szOptions, sizeof(szOptions),
             "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,ecryptfs_key_bytes=%d,"
             "ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto=y",
             keyBytes);
    const qlibc::proc::Args args = {kMountTool, qlibc::proc::FdPath(lower.Get()),
                                    qlibc::proc::FdPath(point.Get()), "-o", szOptions};
    qlibc::proc::ChildPlan plan;
    plan.keepFds = {lower.Get(), point.Get()};
    plan.pathWriter = "mount.ecryptfs";
    std::string input;
    input.reserve(kSecretRoom + 32);
    input.append("passphrase_passwd=").append(szPassword).append("\n");
    int status = 0;
    bool ran = qlibc::proc::RunFeeding(args, plan, input, nullptr, &status);
    qlibc::Wipe(&input);
    if (ran && qlibc::proc::ExitStatus(status) != 0)
        QLIBC_LOG(LOG_ERR, "%s %s %s failed, status=0x%x", kMountTool, szLower, szPath, status);
    return qlibc::proc::Succeeded(ran, status);
}

}  // namespace

int Unlock(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (pArg->name[0] == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    ShareOf share;
    if (!share.Take(pArg)) return -1;
    DRAVSHARE *pShare = share.Get();
    if (!share.ReadHere()) pShare->lenEncKey = pArg->keyLength;
    if ((pShare->status & 3) != (DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED)) {
        QLIBC_LOG(LOG_INFO, "[%s] is not an encrypted share.", pArg->name);
        return 0;
    }
    if (KeyVerify(pArg) != 0) {
        QLIBC_LOG(LOG_DEBUG, "KeyVerify failed.");
        return -1;
    }
    if (LowerPathFill(pArg, pShare) != 0) {
        QLIBC_LOG(LOG_ERR, "get EncPath failed.");
        return -1;
    }
    qlibc::Fd lower, point;
    if (!MountDirsEnsure(pArg->lowerPath, pShare->szPath, &lower, &point)) return -1;
    if (pShare->lenEncKey != 16) pShare->lenEncKey = 32;
    if (!Mount(pArg->lowerPath, pShare->szPath, lower, point, pShare->lenEncKey, pArg->password)) {
        QLIBC_LOG(LOG_ERR, "decrypt(%s) failed.", pArg->name);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    pShare->status &= ~static_cast<unsigned>(DRAV_SHARE_LOCKED);
    return share.Store(pArg->name) ? 0 : -1;
}

}  // namespace drav::enc
