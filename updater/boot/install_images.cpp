#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "updater/analysis/analysis.h"
#include "updater/boot/boot.h"
#include "updater/programs/programs.h"

namespace {

constexpr const char kWorkFile[] = "/tmp/" UPDT_CHECKSUM_FILE ".tmp";
constexpr const char kBootChecksum[] = DRAV_BOOT_MOUNT "/" UPDT_CHECKSUM_FILE;
constexpr int kNoRoom = -2;

// One file the install puts on the boot partition.
struct Placed {
    const char *source;  // in the patch directory (the working directory), or the work file
    const char *file;    // its name on the boot partition
};

// Whether the boot partition holds a copy of every new file beside the files
// they replace: their blocks, the indirect blocks of the larger ones and a
// little slack each.
bool RoomForBoth(const std::vector<Placed> &files) {
    struct statvfs vfs;
    if (statvfs(DRAV_BOOT_MOUNT, &vfs) != 0) return false;
    unsigned long long block = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    unsigned long long need = 0;
    for (const Placed &f : files) {
        struct stat st;
        if (stat(f.source, &st) != 0) return false;
        unsigned long long blocks =
            (static_cast<unsigned long long>(st.st_size) + block - 1) / block;
        need += (blocks + blocks / (block / 4) + 2) * block;
    }
    return need <= static_cast<unsigned long long>(vfs.f_bavail) * block;
}

// The work file lies in /tmp, which every account can write: it is made
// fresh as root's own (whatever an account left at its name replaced), so
// that no account can write it, rename it or put another file in its place
// before it goes onto the boot partition.
qlibc::Fd MakeWorkFile() {
    qlibc::Fd fd =
        qlibc::dirs::OpenRootFile(kWorkFile, O_WRONLY | O_CREAT | O_TRUNC, {.mode = 0644});
    if (!fd.Ok()) UPDT_LOG("Failed to open %s [%m]", kWorkFile);
    return fd;
}

// The image names are the table's own and the patch is the working
// directory: grep takes them as its words, and its output goes to the end of
// the work file, opened as root's own (never through a link).
int AppendChecksumLines(const char *szFile) {
    const std::string grep =
        std::string("/bin/grep -i ") + szFile + " " + UPDT_CHECKSUM_FILE + " >> " + kWorkFile;
    qlibc::proc::ChildPlan plan;
    plan.outTo = {qlibc::proc::OutFile::How::kAppend, kWorkFile, 0644, true};
    int status = 0;
    const bool ran =
        qlibc::proc::Run({"/bin/grep", "-i", szFile, UPDT_CHECKSUM_FILE}, plan, &status);
    if (!qlibc::proc::Succeeded(ran, status)) {
        UPDT_LOG("Fail to get checksum. [%s]", grep.c_str());
        return -1;
    }
    return 0;
}

// The boot partition's checksum file as the re-install changes it, line by
// line, before it goes back in place of the old one: copied into the work
// file made fresh.
int SeedFromBoot() {
    qlibc::Fd in(open(kBootChecksum, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    qlibc::Fd out(in.Ok() ? MakeWorkFile() : qlibc::Fd());
    if (!out.Ok() || qlibc::CopyFd(in.Get(), out.Get()) != qlibc::CopyEnd::kDone ||
        fsync(out.Get()) != 0) {
        UPDT_LOG("Failed to open %s [%m]", kBootChecksum);
        return -1;
    }
    return 0;
}

struct Install {
    std::vector<Placed> images;  // in table order
    bool rebuild;                // the checksum file is rebuilt from the patch's lines
    bool replaceLines;           // a re-install of the installed build: its lines replaced
    bool both;                   // every copy is made before the first rename

    int PutOne(const Placed &f) const {
        return both ? UPDTImageStage(f.source, DRAV_BOOT_MOUNT, f.file)
                    : UPDTImageCopy(f.source, DRAV_BOOT_MOUNT, f.file);
    }

    // 0, -1 (logged), or kNoRoom when a copy made beside the old files found
    // the partition full after all.
    int Run() const {
        if (replaceLines && SeedFromBoot() != 0) {
            UPDT_LOG("Fail to get update [%s] to checksum.drav.", images.front().file);
            return -1;
        }
        if (rebuild && !MakeWorkFile().Ok()) return -1;
        for (const Placed &f : images) {
            if (rebuild && AppendChecksumLines(f.file) != 0) return -1;
            if (replaceLines &&
                UPDTChecksumLineReplace(UPDT_CHECKSUM_FILE, kWorkFile, f.file) != 0) {
                UPDT_LOG("Fail to get update [%s] to checksum.drav.", f.file);
                return -1;
            }
            if (PutOne(f) != 0) return Failed(false);
        }
        bool checksum = rebuild || replaceLines;
        if (checksum && PutOne({kWorkFile, UPDT_CHECKSUM_FILE}) != 0) return Failed(true);
        if (!both) return 0;
        // Every new file is whole under its temporary name: the set changes in
        // the few renames from here, the checksum file last.
        for (const Placed &f : images)
            if (UPDTImageCommit(DRAV_BOOT_MOUNT, f.file) != 0) return Failed(false);
        if (checksum && UPDTImageCommit(DRAV_BOOT_MOUNT, UPDT_CHECKSUM_FILE) != 0)
            return Failed(true);
        qlibc::file::SyncDir(DRAV_BOOT_MOUNT);
        return 0;
    }

    // Logs the failure of an image's copy or of the checksum file's.
    int Failed(bool blChecksum) const {
        if (both && errno == ENOSPC) return kNoRoom;
        if (!blChecksum) {
            UPDT_LOG("fail to install patch.");
        } else {
            UPDT_LOG("Cmd [/bin/cp -f %s %s] fail, ret = %d [%m]", kWorkFile, kBootChecksum, -1);
        }
        return -1;
    }
};

}  // namespace

int UPDTInstallImages(const char *szPatchDir, int blReinstall) {
    UPDT_SYS_INFO sys;
    UPDT_PATCH_VERSION patch;
    memset(&sys, 0, sizeof(sys));
    memset(&patch, 0, sizeof(patch));
    int code = 0;
    if (UPDTSysInfoGet("/", &sys, &code) != 0) {
        UPDT_LOG("Failed to get sys (/) info");
        return code;
    }
    if (UPDTPatchVersionGet(szPatchDir, &patch, &code) != 0) {
        UPDT_LOG("Failed to get patch (%s) info", szPatchDir);
        return code;
    }
    Install install;
    for (int i = 0; i < g_patchInfoCount; ++i) {
        const PATCHINFO &row = g_patchInfo[i];
        if (row.fneedupdate && strcmp(row.file, UPDT_CHECKSUM_FILE) != 0)
            install.images.push_back({row.file, row.file});
    }
    install.rebuild = !blReinstall;
    install.replaceLines =
        blReinstall && sys.buildnumber == patch.buildnumber && !install.images.empty();
    std::vector<Placed> all = install.images;
    if (install.rebuild || install.replaceLines)
        all.push_back({install.rebuild ? UPDT_CHECKSUM_FILE : kBootChecksum, UPDT_CHECKSUM_FILE});
    install.both = RoomForBoth(all);
    if (install.both) {
        int rc = install.Run();
        // The copies not renamed yet would only take the room the rest needs.
        if (rc != 0) UPDTImageTempsRemove(DRAV_BOOT_MOUNT);
        if (rc != kNoRoom) return rc;
    }
    UPDT_LOG("no room on dravboot for the new images beside the old ones: one at a time");
    install.both = false;
    return install.Run();
}
