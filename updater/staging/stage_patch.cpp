#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "updater/programs/programs.h"
#include "updater/staging/staging.h"

namespace {

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Decompress when the volume has room for the unpacked sizes plus 10240 KB (or
// -x says so), else move the archive as it is.
bool ShouldDecompress(const char *szVolume, const UPDT_STAGING_SIZES &sizes, int blDecompress) {
    if (blDecompress) return true;
    long long need = sizes.extractsize + sizes.packageextractsize + sizes.indexdbextractsize;
    if (need <= 0) {
        UPDT_LOG("Bad parameters %lld", need);
        return false;
    }
    struct statfs fs;
    if (statfs(szVolume, &fs) != 0) {
        UPDT_LOG("Failed to statfs %s [%m]", szVolume);
        return false;
    }
    unsigned long long freeKB = (static_cast<unsigned long long>(fs.f_bsize) * fs.f_bavail) >> 10;
    unsigned long long required = static_cast<unsigned long long>(need) + 10240;
    if (freeKB >= required) return true;
    UPDT_LOG("Require %llu KB > free space %llu KB", required, freeKB);
    return false;
}

// from moved to the place to, both entered through the walk, never through a
// link on the way: a rename, or across file systems a copy as "mv" makes it
// and the source removed once the copy is whole.
bool Move(const std::string &from, const std::string &to) {
    qlibc::Fd fromDir, toDir;
    std::string fromName, toName;
    if (!qlibc::dirs::OpenParent(from, &fromDir, &fromName) ||
        !qlibc::dirs::OpenParent(to, &toDir, &toName)) {
        UPDT_LOG("Failed to enter the folders of %s and %s [%m]", from.c_str(), to.c_str());
        return false;
    }
    if (renameat(fromDir.Get(), fromName.c_str(), toDir.Get(), toName.c_str()) == 0) return true;
    if (errno == EXDEV && qlibc::dirs::RemoveTree(toDir.Get(), toName.c_str())) {
        if (qlibc::dirs::CopyTreeAt(fromDir.Get(), fromName.c_str(), toDir.Get(), toName.c_str()))
            return qlibc::dirs::RemoveTree(fromDir.Get(), fromName.c_str());
        const int err = errno;
        (void)qlibc::dirs::RemoveTree(toDir.Get(), toName.c_str());  // no half copy stays
        errno = err;
    }
    UPDT_LOG("Failed to move %s to %s [%m]", from.c_str(), to.c_str());
    return false;
}

// The decompressor runs as a child, without a shell (both paths come from
// outside), while this process reports its progress once a second: C with 0.7
// times the share of extractsize written so far.
bool Decompress(const std::string &src, const std::string &tgt, int64_t extractsize) {
    UPDT_LOG("Decompress hda1.tgz to DravUpgrade.tar");
    std::string command = "/usr/bin/xz -cd " + src + " > " + tgt;
    const char *argv[] = {"/usr/bin/xz", "-cd", src.c_str(), nullptr};
    qlibc::proc::SigchldGuard guard;
    pid_t pid = UPDTSpawnToFile(argv, tgt.c_str());
    if (pid < 0) {
        UPDT_LOG("UPDTExecute(%s) fail.", command.c_str());
        return false;
    }
    // Woken at once when the child ends, so that the staging takes no longer
    // than the decompression itself.
    const qlibc::Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    const qlibc::platform::MachineOps &machine = qlibc::platform::Machine();
    long long lastSize = 0;
    for (;;) {
        int status = 0;
        pid_t r = qlibc::proc::WaitFor(pid, &status, WNOHANG);
        if (r == pid || r < 0) {
            bool ok = r == pid && qlibc::proc::ExitStatus(status) == 0;
            if (!ok) UPDT_LOG("UPDTExecute(%s) fail.", command.c_str());
            return ok;
        }
        struct stat st;
        if (stat(tgt.c_str(), &st) == 0) lastSize = st.st_size;
        long long percent = extractsize > 0 ? (lastSize / 1024) * 100 / extractsize : 0;
        (void)UPDTProgressSet('C', static_cast<int>(percent * 7 / 10));
        (void)machine.wait(pidFd.Get(), 1);
    }
}

// With a group install pending, its tools come out of the new system.
bool GroupInstallTools(const std::string &tgt, const char *szVolume) {
    if (!Exists("/tmp/lock.grinst")) return true;
    UPDT_LOG("Get tools for group install");
    const char *tools[] = {
        "/bin/tar", "-xf", tgt.c_str(), "-C", szVolume, "sbin/lvm", "usr/drav/bin/spacetool",
        nullptr};
    if (QLIBCExecv("/bin/tar", const_cast<char *const *>(tools), 1) != 0) {
        UPDT_LOG("UPDTExecute(%s) fail.",
                 ("/bin/tar -xf " + tgt + " -C " + szVolume + " sbin/lvm usr/drav/bin/spacetool")
                     .c_str());
        return false;
    }
    const char *module[] = {"/bin/tar", "-xf", tgt.c_str(), "-C", szVolume, "lib/modules/dm-mod.ko",
                            nullptr};
    (void)QLIBCExecv("/bin/tar", const_cast<char *const *>(module), 1);
    return true;
}

// The staged packages removed from the volume, never through a link; true
// when none are left.
bool RemoveStagedPackages(const char *szVolume) {
    const qlibc::Fd volume(qlibc::dirs::OpenPath(szVolume));
    if (volume.Ok() && qlibc::dirs::RemoveTree(volume.Get(), UPDT_STAGED_PACKAGES)) return true;
    UPDT_LOG("remove %s/%s fail [%m]", szVolume, UPDT_STAGED_PACKAGES);
    return false;
}

void CleanUp(const char *szVolume) {
    const qlibc::Fd volume(qlibc::dirs::OpenPath(szVolume));
    for (const char *name : {UPDT_STAGED_TAR, UPDT_STAGED_TGZ}) {
        if (volume.Ok() && unlinkat(volume.Get(), name, 0) != 0 && errno != ENOENT)
            UPDT_LOG("unlink %s/%s fail [%m]", szVolume, name);
    }
    (void)RemoveStagedPackages(szVolume);
    UPDT_LOG("Fail to move/extract hda1 and packages!!");
}

bool StageArchive(const char *szPatchDir, const char *szVolume, const UPDT_STAGING_SIZES &sizes,
                  int blDecompress) {
    std::string src = std::string(szPatchDir) + "/hda1.tgz";
    if (!Exists(src)) return true;
    if (ShouldDecompress(szVolume, sizes, blDecompress)) {
        std::string tgt = std::string(szVolume) + "/" + UPDT_STAGED_TAR;
        return Decompress(src, tgt, sizes.extractsize) && GroupInstallTools(tgt, szVolume);
    }
    UPDT_LOG("Move hda1.tgz to DravUpgrade.tar.gz");
    std::string tgt = std::string(szVolume) + "/" + UPDT_STAGED_TGZ;
    if (!Move(src, tgt)) {
        UPDT_LOG("UPDTExecute(%s) fail.", ("/bin/mv -f " + src + " " + tgt).c_str());
        return false;
    }
    return true;
}

}  // namespace

int UPDTStagePatch(const char *szPatchDir, const char *szVolume, const UPDT_STAGING_SIZES *pSizes,
                   int blDecompress) {
    if (!StageArchive(szPatchDir, szVolume, *pSizes, blDecompress)) {
        CleanUp(szVolume);
        return -1;
    }
    (void)UPDTProgressSet('C', 70);
    // The packages and the index database only log when they cannot be moved.
    // An earlier update's packages still staged give way first: mv would put
    // the new ones inside them, and the next start would install the old ones.
    std::string packages = std::string(szPatchDir) + "/packages";
    if (Exists(packages) && (!RemoveStagedPackages(szVolume) ||
                             !Move(packages, std::string(szVolume) + "/" + UPDT_STAGED_PACKAGES)))
        UPDT_LOG("mv packages to %s/DravUpgradePackages fail.", szVolume);
    std::string indexdb = std::string(szPatchDir) + "/indexdb.tgz";
    if (Exists(indexdb) && !Move(indexdb, std::string(szVolume) + "/" + UPDT_STAGED_INDEXDB))
        UPDT_LOG("mv indexdb.tgz to %s/DravUpgradeIndexdb.tgz fail.", szVolume);
    return 0;
}
