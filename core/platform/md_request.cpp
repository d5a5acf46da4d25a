/*
 * Answers questions about an open md device through one of two function tables, one that issues
 * ioctls and one that reads text files. MdRequest() asks the seam for the table at each call, so
 * the choice can change between calls. On the file side FixtureDir turns the descriptor into a
 * directory, OpenAnswer opens the file of one request there or sets errno, and its callers parse
 * the numbers. Both sides report failure as -1 with errno set, so a caller handles them alike.
 */
#include "core/platform/md_request.h"

#include <linux/fs.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

// The appliance kernel's own md requests.
constexpr unsigned long kSyncStatus = 0x80180960UL;
constexpr unsigned long kArrayStatus = 0x80040961UL;

int RealArrayInfo(int fd, mdu_array_info_t *pInfo) {
    return ioctl(fd, GET_ARRAY_INFO, pInfo);
}
int RealSize64(int fd, uint64_t *pBytes) {
    return ioctl(fd, BLKGETSIZE64, pBytes);
}
int RealSyncStatus(int fd, uint64_t pValues[3]) {
    return ioctl(fd, kSyncStatus, pValues);
}
int RealArrayStatus(int fd, int *pStatus) {
    return ioctl(fd, kArrayStatus, pStatus);
}
int RealDeviceNumber(int fd, dev_t *pDev) {
    // st_rdev is the device that the node stands for; st_dev would be the file system that holds
    // the node.
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    *pDev = st.st_rdev;
    return 0;
}

// The fixture directory of the device behind fd: "<fixture>/md/<name>".
bool FixtureDir(int fd, std::string *pDir) {
    char target[256];
    // readlink writes no terminator, so the size passed keeps one of the 256 bytes free for the
    // '\0' set below.
    ssize_t n = readlink(qlibc::proc::FdPath(fd).c_str(), target, sizeof(target) - 1);
    if (n < 0) return false;
    target[n] = '\0';
    *pDir = std::string(kMachineFixtureDir) + "/md/" + std::string(qlibc::CutLast(target).name);
    return true;
}

// Opens the answer file of one request; nullptr with errno set (the file's
// "<file>.errno" when present, else absentErrno) when there is none.
qlibc::FilePtr OpenAnswer(int fd, const char *szFile, int absentErrno) {
    std::string dir;
    // Here errno is the one readlink left, not absentErrno.
    if (!FixtureDir(fd, &dir)) return nullptr;
    std::string path = dir + "/" + szFile;
    // The ".errno" file is tried first, so it wins even when the answer file exists too. One
    // without a leading number still fails the request, with EIO.
    if (const qlibc::FilePtr f(fopen((path + ".errno").c_str(), "re")); f != nullptr) {
        int e = EIO;
        if (fscanf(f.get(), "%d", &e) != 1) e = EIO;
        errno = e;
        return nullptr;
    }
    qlibc::FilePtr f(fopen(path.c_str(), "re"));
    // Every failure to open counts as absence, so fopen's own errno is replaced.
    if (f == nullptr) errno = absentErrno;
    return f;
}

// Reads count unsigned numbers from the answer file.
int ReadNumbers(int fd, const char *szFile, unsigned long long *pValues, int count) {
    const qlibc::FilePtr f = OpenAnswer(fd, szFile, ENOTTY);
    if (f == nullptr) return -1;
    // Counts the values stored so far. With "1 50" in the file and count 3 it ends at 2: the call
    // fails with EIO, though pValues[0] and pValues[1] are already written.
    int got = 0;
    while (got < count && fscanf(f.get(), "%llu", &pValues[got]) == 1) ++got;
    if (got == count) return 0;
    errno = EIO;
    return -1;
}

int FixtureArrayInfo(int fd, mdu_array_info_t *pInfo) {
    const qlibc::FilePtr f = OpenAnswer(fd, "array_info", ENODEV);
    if (f == nullptr) return -1;
    struct Field {
        const char *name;
        int *value;
    };
    const Field fields[] = {
        {"major_version", &pInfo->major_version},
        {"minor_version", &pInfo->minor_version},
        {"patch_version", &pInfo->patch_version},
        {"level", &pInfo->level},
        {"size", &pInfo->size},
        {"nr_disks", &pInfo->nr_disks},
        {"raid_disks", &pInfo->raid_disks},
        {"md_minor", &pInfo->md_minor},
        {"active_disks", &pInfo->active_disks},
        {"working_disks", &pInfo->working_disks},
        {"failed_disks", &pInfo->failed_disks},
        {"spare_disks", &pInfo->spare_disks},
        {"layout", &pInfo->layout},
        {"chunk_size", &pInfo->chunk_size},
    };
    // Fields that the file does not name stay 0.
    memset(pInfo, 0, sizeof(*pInfo));
    char key[64];
    int value;
    // The width 63 leaves room for the terminator in key. The loop ends at the first pair that
    // does not parse, and what was read until then still counts as success. Unknown names are
    // skipped, and of a repeated name the last value stays.
    while (fscanf(f.get(), "%63s %d", key, &value) == 2) {
        for (const Field &field : fields) {
            if (strcmp(field.name, key) == 0) *field.value = value;
        }
    }
    return 0;
}

int FixtureSize64(int fd, uint64_t *pBytes) {
    // ReadNumbers stores unsigned long long, which need not be the same type as uint64_t; the
    // local also keeps *pBytes untouched on failure.
    unsigned long long v;
    if (ReadNumbers(fd, "size", &v, 1) != 0) return -1;
    *pBytes = v;
    return 0;
}

int FixtureSyncStatus(int fd, uint64_t pValues[3]) {
    unsigned long long v[3];
    if (ReadNumbers(fd, "sync_status", v, 3) != 0) return -1;
    for (int i = 0; i < 3; ++i) pValues[i] = v[i];
    return 0;
}

int FixtureArrayStatus(int fd, int *pStatus) {
    const qlibc::FilePtr f = OpenAnswer(fd, "array_status", ENOTTY);
    if (f == nullptr) return -1;
    const int ok = fscanf(f.get(), "%d", pStatus);
    if (ok == 1) return 0;
    errno = EIO;
    return -1;
}

int FixtureDeviceNumber(int fd, dev_t *pDev) {
    const qlibc::FilePtr f = OpenAnswer(fd, "dev", ENOENT);
    if (f == nullptr) return RealDeviceNumber(fd, pDev);
    unsigned maj = 0, min = 0;
    // "9:1" becomes makedev(9, 1), while "9" alone gives ok == 1 and fails with EIO, leaving *pDev
    // unwritten.
    const int ok = fscanf(f.get(), "%u:%u", &maj, &min);
    if (ok != 2) {
        errno = EIO;
        return -1;
    }
    *pDev = makedev(maj, min);
    return 0;
}

const MdRequestOps kReal = {RealArrayInfo, RealSize64, RealSyncStatus, RealArrayStatus,
                            RealDeviceNumber};
const MdRequestOps kFixture = {FixtureArrayInfo, FixtureSize64, FixtureSyncStatus,
                               FixtureArrayStatus, FixtureDeviceNumber};
// constinit has the holder ready before any constructor of a static object runs, so the table can
// be asked for that early.
constinit Seam<MdRequestOps> g_seam(kReal, &kFixture);

}  // namespace

const MdRequestOps &MdRequest() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
