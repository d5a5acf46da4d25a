#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/cxx/text.h"
#include "core/platform/machine.h"
#include "updater/programs/programs.h"
#include "updater/staging/staging.h"

namespace {

constexpr const char *kGroupInstallMarker = "/tmp/lock.grinst";
// The group install's tools are extracted here first, in the volume.
constexpr const char *kToolsDir = ".DravUpgradeTools";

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
    qlibc::dirs::Place src, dst;
    if (!qlibc::dirs::OpenParent(from, &src) || !qlibc::dirs::OpenParent(to, &dst)) {
        UPDT_LOG("Failed to enter the folders of %s and %s [%m]", from.c_str(), to.c_str());
        return false;
    }
    if (renameat(src.dir.Get(), src.name.c_str(), dst.dir.Get(), dst.name.c_str()) == 0)
        return true;
    if (errno == EXDEV && qlibc::dirs::RemoveTree(dst.dir.Get(), dst.name.c_str())) {
        if (qlibc::dirs::CopyTreeAt(src.dir.Get(), src.name.c_str(), dst.dir.Get(),
                                    dst.name.c_str()))
            return qlibc::dirs::RemoveTree(src.dir.Get(), src.name.c_str());
        const int err = errno;
        (void)qlibc::dirs::RemoveTree(dst.dir.Get(), dst.name.c_str());  // no half copy stays
        errno = err;
    }
    UPDT_LOG("Failed to move %s to %s [%m]", from.c_str(), to.c_str());
    return false;
}

// The decompressor runs as a child, without a shell (both paths come from
// outside), while this process reports its progress once a second: C with 0.7
// times the share of extractsize written so far. Its output is a new file in
// the walked volume: whatever was planted at the name goes first, and a link
// put there meanwhile is refused, never written through.
bool Decompress(const std::string &src, int volumeFd, const std::string &tgt, int64_t extractsize) {
    UPDT_LOG("Decompress hda1.tgz to DravUpgrade.tar");
    std::string command = "/usr/bin/xz -cd " + src + " > " + tgt;
    if (unlinkat(volumeFd, UPDT_STAGED_TAR, 0) != 0 && errno != ENOENT) {
        UPDT_LOG("unlink %s fail [%m]", tgt.c_str());
        return false;
    }
    const qlibc::proc::Args args = {"/usr/bin/xz", "-cd", src};
    const qlibc::Fd out(openat(volumeFd, UPDT_STAGED_TAR,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               0644));
    if (!out.Ok()) {
        UPDT_LOG("open %s fail [%m]", tgt.c_str());
        return false;
    }
    qlibc::proc::SigchldGuard guard;
    qlibc::proc::ChildPlan plan;
    plan.outFd = out.Get();
    qlibc::proc::Child child;
    pid_t pid = child.Start(args, plan);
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
        if (fstatat(volumeFd, UPDT_STAGED_TAR, &st, AT_SYMLINK_NOFOLLOW) == 0)
            lastSize = st.st_size;
        long long percent = extractsize > 0 ? (lastSize / 1024) * 100 / extractsize : 0;
        (void)UPDTProgressSet('C', static_cast<int>(percent * 7 / 10));
        (void)machine.wait(pidFd.Get(), 1);
    }
}

// The marker of a pending group install counts only as root's own file: /tmp
// is open to every account, and one made by another would have root extract
// into the volume.
bool GroupInstallPending() {
    struct stat st;
    return lstat(kGroupInstallMarker, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

// The folder tar extracts into: root's own, made here and empty, so that no
// link that another account planted on a member's way (the volume's "sbin",
// "usr" or "lib") can take the extraction elsewhere. What a killed run left
// goes first. The descriptor, or -1.
int ToolsDir(int volumeFd) {
    if (!qlibc::dirs::RemoveTree(volumeFd, kToolsDir)) return -1;
    const qlibc::dirs::Make make{.mode = 0700, .uid = 0, .gid = 0};
    bool made = false;
    qlibc::Fd dir(qlibc::dirs::OpenEntry(volumeFd, kToolsDir, &make, &made));
    if (!dir.Ok() || !made) return -1;
    struct stat st;
    if (fstat(dir.Get(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 077) != 0) return -1;
    bool any = false;  // swapped for another's folder
    const auto each = [&any](const qlibc::dirs::Met &, qlibc::dirs::FirstError *) {
        any = true;
        return true;
    };
    if (!qlibc::dirs::EachEntryIn(dir.Get(), each) || any) return -1;
    return dir.Release();
}

// The members extracted from the archive (read as tar's standard input) into
// the folder dirFd, tar working there.
bool Extract(int archiveFd, int dirFd, std::initializer_list<const char *> members) {
    if (lseek(archiveFd, 0, SEEK_SET) != 0) return false;
    qlibc::proc::Args args = {"/bin/tar", "-xf", "-"};
    args.insert(args.end(), members.begin(), members.end());
    qlibc::proc::ChildPlan plan;
    plan.inFd = archiveFd;
    plan.dirFd = dirFd;
    plan.pathWriter = "tar";
    int status = 0;
    const bool ran = qlibc::proc::Run(args, plan, &status);
    return qlibc::proc::Succeeded(ran, status);
}

// The folder at the relative path dir below the volume, each level entered
// without following a link (missing ones made 0755, as tar makes them) and
// taken only when it is root's and writable by no one else: the tools placed
// there run as root. The descriptor, or -1.
int RootsFolderBelow(int volumeFd, std::string_view dir) {
    const qlibc::dirs::Make make{.mode = 0755, .uid = 0, .gid = 0};
    qlibc::Fd at(fcntl(volumeFd, F_DUPFD_CLOEXEC, 0));
    for (std::string_view part : qlibc::Parts(dir)) {
        qlibc::Fd next(qlibc::dirs::OpenEntry(at.Get(), std::string(part).c_str(), &make));
        struct stat st;
        if (!next.Ok() || fstat(next.Get(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0)
            return -1;
        at.Reset(next.Release());
    }
    return at.Release();
}

// The extracted regular file member moved from the tools folder to its place
// in the volume; whatever is at the member's name there (a link too) is
// replaced, never written through.
bool Place(int toolsFd, int volumeFd, std::string_view member) {
    const qlibc::PathCut cut = qlibc::CutLast(member);
    const std::string_view dir = cut.parent;
    const std::string name(cut.name);
    const qlibc::Fd from(qlibc::dirs::OpenBelow(toolsFd, dir));
    const qlibc::Fd to(RootsFolderBelow(volumeFd, dir));
    struct stat st;
    return from.Ok() && to.Ok() &&
           fstatat(from.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && renameat(from.Get(), name.c_str(), to.Get(), name.c_str()) == 0;
}

bool ExtractAndPlace(int archiveFd, int toolsFd, int volumeFd,
                     std::initializer_list<const char *> members) {
    if (!Extract(archiveFd, toolsFd, members)) return false;
    for (const char *m : members)
        if (!Place(toolsFd, volumeFd, m)) return false;
    return true;
}

// With a group install pending, its tools come out of the new system.
bool GroupInstallTools(const std::string &tgt, int volumeFd, const char *szVolume) {
    if (!GroupInstallPending()) return true;
    UPDT_LOG("Get tools for group install");
    const qlibc::Fd archive(
        openat(volumeFd, UPDT_STAGED_TAR, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const qlibc::Fd tools(ToolsDir(volumeFd));
    const bool ok = archive.Ok() && tools.Ok() &&
                    ExtractAndPlace(archive.Get(), tools.Get(), volumeFd,
                                    {"sbin/lvm", "usr/drav/bin/spacetool"});
    if (ok) {
        (void)ExtractAndPlace(archive.Get(), tools.Get(), volumeFd, {"lib/modules/dm-mod.ko"});
    } else {
        UPDT_LOG("UPDTExecute(%s) fail.",
                 ("/bin/tar -xf " + tgt + " -C " + szVolume + " sbin/lvm usr/drav/bin/spacetool")
                     .c_str());
    }
    if (tools.Ok()) (void)qlibc::dirs::RemoveTree(volumeFd, kToolsDir);
    return ok;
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
    if (!qlibc::Exists(src.c_str())) return true;
    if (ShouldDecompress(szVolume, sizes, blDecompress)) {
        std::string tgt = std::string(szVolume) + "/" + UPDT_STAGED_TAR;
        const qlibc::Fd volume(qlibc::dirs::OpenPath(szVolume));
        if (!volume.Ok()) {
            UPDT_LOG("Failed to enter %s [%m]", szVolume);
            return false;
        }
        return Decompress(src, volume.Get(), tgt, sizes.extractsize) &&
               GroupInstallTools(tgt, volume.Get(), szVolume);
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
    if (qlibc::Exists(packages.c_str()) &&
        (!RemoveStagedPackages(szVolume) ||
         !Move(packages, std::string(szVolume) + "/" + UPDT_STAGED_PACKAGES)))
        UPDT_LOG("mv packages to %s/DravUpgradePackages fail.", szVolume);
    std::string indexdb = std::string(szPatchDir) + "/indexdb.tgz";
    if (qlibc::Exists(indexdb.c_str()) &&
        !Move(indexdb, std::string(szVolume) + "/" + UPDT_STAGED_INDEXDB))
        UPDT_LOG("mv indexdb.tgz to %s/DravUpgradeIndexdb.tgz fail.", szVolume);
    return 0;
}
