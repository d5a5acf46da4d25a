/*
 * Builds one member record from an md member directory: the device path comes from the directory's
 * name, the state and slot from the files "state" and "slot" inside it. DRAVRaidDiskCreate keeps
 * the record in an owning pointer while StateFromFiles reads both files, so a failure on the way
 * frees it and leaves *ppDisk untouched. On success the caller owns the record, whose next pointer
 * is still null.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "storage/raid/raid_internal.h"

namespace {

// The first line of a member attribute file into buf, without its line end.
int RaidDiskAttrRead(const char *szFile, char *buf, int cbBuf) {
    if (szFile == nullptr || buf == nullptr || cbBuf <= 0) {
        QLIBC_LOG(LOG_DEBUG, "parameter error");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    std::string line;
    const qlibc::FirstLineIs read = qlibc::FirstLine(szFile, &line, static_cast<size_t>(cbBuf) - 1);
    if (read == qlibc::FirstLineIs::kNoFile) {
        QLIBC_LOG(LOG_DEBUG, "Failed to fopen %s, errno=%m", szFile);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    if (read != qlibc::FirstLineIs::kRead) {
        QLIBC_LOG(LOG_DEBUG, "Failed to fgets %s, errno=%m", szFile);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    (void)qlibc::CopyCut(buf, cbBuf, line);  // it fits: at most cbBuf - 1 bytes
    return 0;
}

// The slot file's first line; false after the slot messages.
bool ReadSlot(const std::string &file, char *buf, int cbBuf) {
    if (RaidDiskAttrRead(file.c_str(), buf, cbBuf) == 0) return true;
    // Kept because the calls that follow may change errno, which %m prints in the messages below.
    int e = errno;
    if (QLIBCErrGet() == QLIBC_E_OPEN) {
        errno = e;
        QLIBC_LOG(LOG_ERR, "failed to fopen %s, errno=%m", file.c_str());
    } else {
        errno = e;
        QLIBC_LOG(LOG_ERR, "Failed get disk slot, errno=%m");
    }
    QLIBC_LOG(LOG_DEBUG, "Failed to get slot of %s, errno=0X%X", file.c_str(), QLIBCErrGet());
    return false;
}

// Both files must be readable before either output is written. A state text with none of the known
// words counts as in sync.
int StateFromFiles(const char *szDir, int *pState, int *pSlot) {
    std::string stateFile = std::string(szDir) + "/state";
    std::string slotFile = std::string(szDir) + "/slot";
    char state[32];
    if (RaidDiskAttrRead(stateFile.c_str(), state, sizeof(state)) != 0) {
        QLIBC_LOG(LOG_DEBUG, "Failed to get status from %s, errno=0X%X", stateFile.c_str(),
                  QLIBCErrGet());
        return -1;
    }
    char slot[64];
    if (!ReadSlot(slotFile, slot, sizeof(slot))) return -1;
    // A slot text that starts with "none" becomes -1; otherwise its leading number is taken, so
    // "2" gives 2.
    bool noSlot = std::string_view(slot).starts_with("none");
    // The state file can hold several words at once, so the order of these substring tests ranks
    // them: "in_sync,write_error" gives DRAV_RAID_DISK_ERROR, and "faulty" wins over everything
    // else.
    if (strstr(state, "faulty") != nullptr) {
        *pState = DRAV_RAID_DISK_FAULTY;
    } else if (strstr(state, "error") != nullptr) {
        *pState = DRAV_RAID_DISK_ERROR;
    } else if (strstr(state, "in_sync") != nullptr) {
        *pState = DRAV_RAID_DISK_IN_SYNC;
    } else if (strstr(state, "spare") != nullptr) {
        // A spare that already holds a slot is being rebuilt into it.
        *pState =
            strstr(slot, "none") != nullptr ? DRAV_RAID_DISK_SPARE : DRAV_RAID_DISK_RECOVERING;
    } else {
        *pState = DRAV_RAID_DISK_IN_SYNC;
    }
    *pSlot = noSlot ? -1 : static_cast<int>(strtol(slot, nullptr, 10));
    return 0;
}

}  // namespace

int DRAVRaidDiskCreate(const char *szDir, RAID_DISK **ppDisk) {
    if (!QLIBC_CHECK_ARG(szDir != nullptr, "((void *)0) != szDir") ||
        !QLIBC_CHECK_ARG(ppDisk != nullptr, "((void *)0) != ppDisk"))
        return -1;
    qlibc::MallocPtr<RAID_DISK> disk(static_cast<RAID_DISK *>(calloc(1, sizeof(RAID_DISK))));
    if (disk == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    const char *name = strstr(szDir, "dev-");
    if (name == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to strstr %s, errno=%m", szDir);
        QLIBC_ERR(drav::storage::kErrNoName);
        return -1;
    }
    // Skips the four characters of "dev-": "/sys/block/md2/md/dev-sda3" becomes "/dev/sda3".
    snprintf(disk->path, sizeof(disk->path), "/dev/%s", name + 4);
    int state = 0, slot = -1;
    // Returning here also frees the record, since the owning pointer still holds it.
    if (StateFromFiles(szDir, &state, &slot) != 0) return -1;
    disk->state = state;
    disk->slot = slot;
    *ppDisk = disk.release();
    return 0;
}
