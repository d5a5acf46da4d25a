/*
 * Stores a description of a storage space at a fixed offset on its disks and reads it back. The
 * fields have no index: magic, version, space info, LVM info and array UUIDs follow one another,
 * and each transfer moves the descriptor to the next field, so readers and writers must keep the
 * same order and widths. Reading resets the caller's block and follows the stored version; writing
 * puts one block on every listed disk. A DRAV_BLOCK owns its UUID list, which lives from
 * DRAVSpaceBlockAlloc to DRAVSpaceBlockFree.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "storage/space/space_internal.h"

namespace {

using drav::space::SpaceIntIntRead;
using drav::space::SpaceIntIntWrite;
using drav::space::SpaceIntStrRead;
using drav::space::SpaceIntStrWrite;

// Part of the disk format: changing it would shift the UUIDs in blocks already written.
constexpr int kUuidWidth = 64;
// Set in every new or reset block, so a block from before version 5, which stores no cache mode,
// reads back with this one.
constexpr uint32_t kNoCache = 3;

// The whole disk that holds the block of a disk or partition path; false
// (logged) for an unknown port or the boot device.
bool WholeDisk(const char *szDisk, char (&whole)[64]) {
    DISK_PORT_TYPE port = DRAVExternalDiskPortCheck(szDisk);
    if (port == DISK_PORT_NONE || port == DISK_PORT_BOOT ||
        DRAVDiskPartitionNumRemove(szDisk, whole, sizeof(whole)) != 0) {
        QLIBC_LOG(LOG_ERR, "bad paramters: disk path: %s", szDisk);
        return false;
    }
    return true;
}

// Opens the whole disk at the block's offset; -1 after logging.
int OpenAtBlock(const char *szWhole, int flags) {
    qlibc::Fd fd(open(szWhole, flags | O_CLOEXEC));
    if (!fd.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", szWhole);
        return -1;
    }
    if (lseek(fd.Get(), DRAV_BLOCK_OFFSET, SEEK_SET) != DRAV_BLOCK_OFFSET) {
        QLIBC_LOG(LOG_ERR, "lseek failed: %s,  msg:%m", szWhole);
        return -1;
    }
    // The open descriptor passes to the caller; the failure returns above close it.
    return fd.Release();
}

// Text is stored at the full width of its array, so exactly N bytes are read. The last byte is
// overwritten with a terminator because the disk's bytes may not contain one.
template <size_t N>
int ReadText(int fd, char (&field)[N]) {
    if (SpaceIntStrRead(fd, field, N) != 0) return -1;
    field[N - 1] = '\0';
    return 0;
}

// Fields 3 to 9 of the version's layout.
bool ReadSpaceInfo(int fd, DRAV_BLOCK *b) {
    // Versions 1 and 2 hold only type and path here. Version 3 adds isCrossEbox, version 4 puts
    // the reuse id and description before it, and version 5 adds the cache mode and cache UUID
    // after it. Fields a version lacks keep their reset values.
    const uint32_t v = b->version;
    if (SpaceIntIntRead(fd, v, &b->type) != 0 || ReadText(fd, b->szPath) != 0) return false;
    if (v >= 4 && (ReadText(fd, b->szReuseSpaceId) != 0 || ReadText(fd, b->szDesc) != 0))
        return false;
    if (v >= 3 && SpaceIntIntRead(fd, v, &b->isCrossEbox) != 0) return false;
    if (v >= 5 && (SpaceIntIntRead(fd, v, &b->cacheMode) != 0 || ReadText(fd, b->szCacheUuid) != 0))
        return false;
    return true;
}

// These fields are the same in every version; the version is passed on only to choose the byte
// order of the integers.
bool ReadLvmInfo(int fd, DRAV_BLOCK *b) {
    const uint32_t v = b->version;
    return SpaceIntIntRead(fd, v, &b->hasLvm) == 0 && ReadText(fd, b->szVgPath) == 0 &&
           ReadText(fd, b->szVgUuid) == 0 && SpaceIntIntRead(fd, v, &b->designedPvCount) == 0;
}

bool ReadRaids(int fd, DRAV_BLOCK *b) {
    // Version 1 ends with the LVM fields, so the UUID list stays empty.
    if (b->version < 2) return true;
    uint32_t count = 0;
    if (SpaceIntIntRead(fd, b->version, &count) != 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        char uuid[kUuidWidth] = {};
        if (ReadText(fd, uuid) != 0 || QLIBCSzListPush(&b->pRaidUuids, uuid) < 0) return false;
    }
    return true;
}

// The text is copied into a zeroed buffer first, so the bytes behind it reach the disk as zeros
// and not as leftovers from the field.
template <size_t N>
int WriteText(int fd, const char (&field)[N]) {
    char out[N] = {};
    qlibc::CopyCut(out, N, field);
    return SpaceIntStrWrite(fd, out, N);
}

// The block onto one open disk: false after logging what failed.
bool WriteBlock(int fd, const DRAV_BLOCK &b, const char *szWhole) {
    // Old layouts are written as the current one, word and layout together.
    const uint32_t version = b.version == 1 || b.version == 2 ? DRAV_BLOCK_VERSION : b.version;
    if (WriteText(fd, b.szMagic) != 0 || SpaceIntIntWrite(fd, version) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write dravblock into %s", szWhole);
        return false;
    }
    bool ok = SpaceIntIntWrite(fd, b.type) == 0 && WriteText(fd, b.szPath) == 0;
    // Mirrors ReadSpaceInfo: a version 3 block has no reuse id or description, and writing them
    // would shift every later field.
    if (ok && version != 3)
        ok = WriteText(fd, b.szReuseSpaceId) == 0 && WriteText(fd, b.szDesc) == 0;
    ok = ok && SpaceIntIntWrite(fd, b.isCrossEbox) == 0;
    if (ok && version == 5)
        ok = SpaceIntIntWrite(fd, b.cacheMode) == 0 && WriteText(fd, b.szCacheUuid) == 0;
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "failed to write space info into disk dravblock");
        return false;
    }
    // A null list is refused, while an empty one is valid and is written as a count of zero.
    if (b.pRaidUuids == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad paramters");
        return false;
    }
    ok = SpaceIntIntWrite(fd, b.hasLvm) == 0 && WriteText(fd, b.szVgPath) == 0 &&
         WriteText(fd, b.szVgUuid) == 0 && SpaceIntIntWrite(fd, b.designedPvCount) == 0 &&
         SpaceIntIntWrite(fd, static_cast<uint32_t>(b.pRaidUuids->nItem)) == 0;
    // Each UUID takes the full 64 bytes whatever its length, because ReadRaids steps by that
    // width.
    for (int i = 0; ok && i < b.pRaidUuids->nItem; ++i) {
        char uuid[kUuidWidth] = {};
        qlibc::CopyCut(uuid, sizeof(uuid), QLIBCSzListGet(b.pRaidUuids, i));
        ok = SpaceIntStrWrite(fd, uuid, sizeof(uuid)) == 0;
    }
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "failed to write LVM info into disk dravblock");
        return false;
    }
    return true;
}

}  // namespace

DRAV_BLOCK *DRAVSpaceBlockAlloc(void) {
    // The version stays 0 here, unlike after DRAVSpaceBlockReset. DRAVSpaceDiskBlockRemove relies
    // on that.
    auto *b = static_cast<DRAV_BLOCK *>(calloc(1, sizeof(DRAV_BLOCK)));
    if (b != nullptr) b->pRaidUuids = QLIBCSzListAlloc(128);
    if (b == nullptr || b->pRaidUuids == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc DRAV_BLOCK, errno=%m");
        // Reached with b null or with only its list missing; free accepts both.
        free(b);
        return nullptr;
    }
    b->cacheMode = kNoCache;
    return b;
}

void DRAVSpaceBlockFree(DRAV_BLOCK *pBlock) {
    if (pBlock == nullptr) return;
    QLIBCSzListFree(pBlock->pRaidUuids);
    free(pBlock);
}

// Empties the block but keeps its list: the pointer is saved before the struct is overwritten, as
// the list would otherwise leak, and the emptied list is then put back. The version becomes the
// current one.
void DRAVSpaceBlockReset(DRAV_BLOCK *pBlock) {
    if (pBlock == nullptr) return;
    QLIBSZLIST *uuids = pBlock->pRaidUuids;
    *pBlock = DRAV_BLOCK{};
    pBlock->version = DRAV_BLOCK_VERSION;
    pBlock->cacheMode = kNoCache;
    if (uuids != nullptr) QLIBCSzListRemoveAll(uuids);
    pBlock->pRaidUuids = uuids;
}

// Returns 1 with a block read, 0 when the disk holds none and -1 on failure. The caller's block is
// reset before the disk is opened, so its former content is lost even if the open or a read fails.
int DRAVSpaceDiskBlockGet(const char *szDisk, DRAV_BLOCK *pBlock) {
    if (szDisk == nullptr || pBlock == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char whole[64];
    if (!WholeDisk(szDisk, whole)) return -1;
    DRAVSpaceBlockReset(pBlock);
    // A block that came without a list gets one here and owns it from then on.
    if (pBlock->pRaidUuids == nullptr) pBlock->pRaidUuids = QLIBCSzListAlloc(128);
    qlibc::Fd fd(OpenAtBlock(whole, O_RDONLY));
    if (!fd.Ok()) return -1;
    if (ReadText(fd.Get(), pBlock->szMagic) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to read dravblock into %s", whole);
        return -1;
    }
    if (strcmp(pBlock->szMagic, DRAV_BLOCK_MAGIC) != 0) return 0;
    // The version is not known yet, so 0 is passed to accept either byte order: 05 00 00 00 and 00
    // 00 00 05 both give 5.
    if (SpaceIntIntRead(fd.Get(), 0, &pBlock->version) != 0) return -1;
    if (pBlock->version == 0) return 0;
    // A later version may order its fields differently, so it is refused and not read by
    // guesswork.
    if (pBlock->version > DRAV_BLOCK_VERSION) {
        QLIBC_LOG(LOG_ERR, "bad dravblock version %d of %s", pBlock->version, whole);
        return -1;
    }
    const char *failure = nullptr;
    if (!ReadSpaceInfo(fd.Get(), pBlock))
        failure = "failed to read space info from disk dravblock";
    else if (!ReadLvmInfo(fd.Get(), pBlock))
        failure = "failed to read LVM info into disk dravblock";
    else if (!ReadRaids(fd.Get(), pBlock))
        failure = "failed to read RAID Count from disk dravblock";
    if (failure != nullptr) {
        QLIBC_LOG(LOG_ERR, "%s", failure);
        QLIBC_LOG(LOG_ERR, "failed to read dravblock from %s", whole);
        return -1;
    }
    return 1;
}

int DRAVSpaceDiskBlockSet(const QLIBSZLIST *pDisks, const DRAV_BLOCK *pBlock) {
    if (pDisks == nullptr || pBlock == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Disks are written in turn with no rollback: if the third fails, the first two keep the new
    // block. An empty list succeeds without writing.
    for (int i = 0; i < pDisks->nItem; ++i) {
        char whole[64];
        if (!WholeDisk(QLIBCSzListGet(pDisks, i), whole)) return -1;
        qlibc::Fd fd(OpenAtBlock(whole, O_WRONLY));
        if (!fd.Ok() || !WriteBlock(fd.Get(), *pBlock, whole)) return -1;
    }
    return 0;
}

// Removal means writing an empty block over the old one. Its version is 0, and that alone makes
// DRAVSpaceDiskBlockGet report no block.
int DRAVSpaceDiskBlockRemove(const QLIBSZLIST *pDisks) {
    const drav::SpaceBlockPtr empty(DRAVSpaceBlockAlloc());
    if (!empty) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc drav block");
        return -1;
    }
    if (DRAVSpaceDiskBlockSet(pDisks, empty.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to clean drav block");
        return -1;
    }
    return 0;
}
