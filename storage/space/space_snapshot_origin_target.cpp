/*
 * Manages the device-mapper snapshot-origin targets of volumes by running dmsetup. A target's name
 * and path are derived from the volume number in the reference, so creating, resizing, removing
 * and looking up arrive at the same device. The szSnapOrgDev field of a space holds the path of
 * its target, and an empty field means none is loaded: loading fills it, unloading clears it and
 * resizing depends on it. SnapshotOriginInit removes leftover targets once per start, using a
 * marker file to tell.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/qlibc.h"
#include "storage/space/space_snapshot_origin.h"

namespace drav::space::snaporg {

bool Dmsetup(std::initializer_list<const char *> args, const char *table) {
    // The first word is the program's own name, as argv expects; the verb and its operands follow.
    qlibc::proc::Args argv = {"dmsetup"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = 0;
    // No shell: the device and the target's name reach dmsetup as words.
    const bool ran = table != nullptr
                         ? qlibc::proc::RunFeeding(kDmsetup, argv, {}, table, nullptr, &status)
                         : qlibc::proc::Run(kDmsetup, argv, {}, &status);
    return qlibc::proc::Succeeded(ran, status);
}

std::string Table(const char *szDev) {
    char line[300];
    // A table line holds the start sector, the length in 512-byte sectors, the target type and its
    // argument. A device of 1 GiB gives a start of 0 and a length of 2097152, so the target covers
    // all of it.
    snprintf(line, sizeof(line), "0 %llu snapshot-origin %s\n", SnapshotOriginSizeGet(szDev),
             szDev);
    return line;
}

}  // namespace drav::space::snaporg

using namespace drav::space::snaporg;

// A reference of /volume3 gives vol3-origin; null, another form or a number below 1 gives null.
// The caller frees the string.
char *SnapshotOriginNameGet(const char *szReference) {
    int n = 0;
    if (szReference == nullptr || sscanf(szReference, "/volume%d", &n) != 1 || n <= 0)
        return nullptr;
    return QLIBCStrGet("vol%d-origin", n);
}

char *SnapshotOriginPathGet(const char *szReference) {
    qlibc::MallocPtr<char> name(SnapshotOriginNameGet(szReference));
    return name != nullptr ? QLIBCStrGet("/dev/mapper/%s", name.get()) : nullptr;
}

unsigned long long SnapshotOriginSizeGet(const char *szDev) {
    if (szDev == nullptr) return 0;
    qlibc::Fd fd(open(szDev, O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return 0;
    uint64_t bytes = 0;
    // The byte count is turned into 512-byte sectors, 1073741824 bytes becoming 2097152. The older
    // call below already counts such sectors, so its value is returned undivided. A result of 0
    // means that the size could not be read.
    if (ioctl(fd.Get(), BLKGETSIZE64, &bytes) == 0 && bytes != 0) return bytes / 512;
    unsigned long sectors = 0;
    if (ioctl(fd.Get(), BLKGETSIZE, &sectors) == 0) return sectors;
    return 0;
}

int SnapshotOriginDmCreate(const char *szDev, const char *szReference, char *szBuf, int cbBuf) {
    if (szDev == nullptr || szReference == nullptr || szBuf == nullptr || cbBuf <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::MallocPtr<char> name(SnapshotOriginNameGet(szReference));
    qlibc::MallocPtr<char> path(SnapshotOriginPathGet(szReference));
    if (name == nullptr || path == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const std::string table = Table(szDev);
    if (!Dmsetup({"create", name.get()}, table.c_str())) {
        QLIBC_LOG(LOG_ERR, "Creating snapshot-origin of [%s] is failed\n", szDev);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    if (!qlibc::CopyWhole(szBuf, cbBuf, path.get())) return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}

int SnapshotOriginLoad(SPACE_INFO *pSpace, const char *szDev) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A filled field means the target is already loaded, so loading again changes nothing.
    if (pSpace->szSnapOrgDev[0] != '\0') return 0;
    return SnapshotOriginDmCreate(szDev, pSpace->szReference, pSpace->szSnapOrgDev,
                                  sizeof(pSpace->szSnapOrgDev));
}

int SnapshotOriginResize(SPACE_INFO *pSpace, const char *szDev) {
    // Without a loaded target there is nothing to resize, and that counts as success.
    if (pSpace == nullptr || szDev == nullptr || pSpace->szSnapOrgDev[0] == '\0') return 0;
    qlibc::MallocPtr<char> name(SnapshotOriginNameGet(pSpace->szReference));
    if (name == nullptr) {
        QLIBC_LOG(LOG_ERR, "Can't parse Volume %s\n", pSpace->szReference);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const std::string table = Table(szDev);
    // The order is fixed by device-mapper: reload places the new table in the inactive slot,
    // suspend holds back I/O, and resume makes that table the live one. Only reload reads a table,
    // so the other two carry null and run without input.
    const struct {
        const char *verb;
        const char *table;
    } steps[] = {{"reload", table.c_str()}, {"suspend", nullptr}, {"resume", nullptr}};
    for (const auto &step : steps) {
        if (!Dmsetup({step.verb, name.get()}, step.table)) {
            QLIBC_LOG(LOG_ERR, "Update size of snapshot-origin of %s fail\n", szDev);
            QLIBC_LOG(LOG_ERR, " in executing: dmsetup %s %s\n", step.verb, name.get());
            return QLIBC_FAIL(QLIBC_E_CHILD);
        }
    }
    return 0;
}

// The name to remove comes from the reference alone; szDev serves only as a check that the caller
// means the same target.
int SnapshotOriginDmRemove(const char *szReference, const char *szDev) {
    if (szReference == nullptr || szDev == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::MallocPtr<char> name(SnapshotOriginNameGet(szReference));
    if (name == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::MallocPtr<char> path(SnapshotOriginPathGet(szReference));
    // Only the volume's own target goes.
    if (path != nullptr && strcmp(path.get(), szDev) != 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    return Dmsetup({"remove", name.get()}) ? 0 : QLIBC_FAIL(QLIBC_E_CHILD);
}

int SnapshotOriginUnload(SPACE_INFO *pSpace) {
    if (pSpace == nullptr || pSpace->szSnapOrgDev[0] == '\0') return 0;
    if (SnapshotOriginDmRemove(pSpace->szReference, pSpace->szSnapOrgDev) != 0) {
        QLIBC_LOG(LOG_ERR, "Deleting snapshot-origin of %s fail\n", pSpace->szPath);
        return -1;
    }
    // Cleared only after the removal succeeded, so after a failure the space still names its
    // target and unloading can be tried again.
    pSpace->szSnapOrgDev[0] = '\0';
    return 0;
}

int SnapshotOriginInit(void) {
    // The marker lies in /tmp, where anyone may plant its name: a way there
    // that an account could change cannot be examined, and nothing is done.
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenRootParent(kMarker, &place)) return 0;
    // Only the marker root made at this name marks this start: anything else
    // there (a file of root's that an account moved there too) is no marker,
    // and is replaced by root's.
    const qlibc::dirs::RootFile marker{.mode = 0644, .recorded = true};
    // A marker that opens shows that this start has been dealt with. Of the errors, only ENOENT
    // and EPERM lead on to the removal; any other ends here with nothing done.
    if (qlibc::dirs::OpenRootFile(kMarker, O_RDONLY, marker).Ok() ||
        (errno != ENOENT && errno != EPERM))
        return 0;
    // Targets of an earlier start are stale: the shell's pattern is the job.
    if (qlibc::proc::RunShellLine("rm -rf /dev/mapper/vol*-origin", "sh") != 0) return 0;
    // Made only after the removal succeeded, so that a failed one is tried again at the next call.
    if (!qlibc::dirs::OpenRootFile(kMarker, O_WRONLY | O_CREAT, marker).Ok())
        QLIBC_LOG(LOG_ERR, "failed to make %s, errno=%m", kMarker);
    return 0;
}

// Fills the field from what exists in the system rather than from a load. Volumes whose path is
// missing or is no block device keep the value they came with.
int SnapshotOriginDevFill(SPACE_INFO *pList) {
    if (pList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    for (SPACE_INFO *s = pList; s != nullptr; s = s->pNext) {
        if (s->type != DRAV_SPACE_TYPE_VOLUME) continue;
        qlibc::MallocPtr<char> path(SnapshotOriginPathGet(s->szReference));
        struct stat st;
        if (path != nullptr && stat(path.get(), &st) == 0 && S_ISBLK(st.st_mode))
            qlibc::CopyCut(s->szSnapOrgDev, path.get());
    }
    return 0;
}
