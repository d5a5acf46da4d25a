/*
 * Reads the chips' attributes, holds the model tables and builds the list of expansion units out
 * of single chips. EBoxHostInfoInit and EBoxHostInfoIdsLoad fill the record of one chip,
 * EBoxHostInfoMergeOne makes a list entry from such a record, and EBoxUnitChipJoin hangs a further
 * chip handle on a unit's next chain. The model counts and RegisterBitGet ask ChipErrorState first
 * and go no further while the chip is in error handling. HostSemOp works on the semaphore id that
 * HandleCommonSet stores in the handle.
 */
#include "disk/eunit/eunit_internal.h"

#include <sys/sem.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/ebox_hw.h"
#include "core/platform/machine.h"

namespace drav::eunit {

bool InfoKeyGet(const char *szInfoPath, const char *szKey, char *szBuf, int cbBuf) {
    // Emptied first, so the buffer holds a string even if the read writes nothing; cbBuf must be
    // at least 1.
    szBuf[0] = '\0';
    return QLIBCFileGetKeyValue(szInfoPath, szKey, szBuf, cbBuf, 0) > 0;
}

bool DirInfoKeyGet(const char *szDir, const char *szKey, char *szBuf, int cbBuf) {
    return InfoKeyGet((std::string(szDir) + kInfoName).c_str(), szKey, szBuf, cbBuf);
}

int ChipIdentityGet(EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(szBuf != nullptr && cbBuf >= 32, "((void *)0) != szBuf && 32 <= cbBuf"))
        return 0;
    if (!InfoKeyGet(pHandle->infoPath, szKey, szBuf, cbBuf)) {
        QLIBC_LOG(LOG_ERR, "Failed to get %s of host %u", szKey,
                  static_cast<unsigned>(pHandle->host));
        return 0;
    }
    return 1;
}

bool EBoxHostDirIsPortMultiplier(const char *szDir) {
    char list[128];
    // All three must hold: the support check, a readable key and a list that is not empty.
    return DRAVEBoxIsSupported() == 1 && DirInfoKeyGet(szDir, "drav_device_list", list, 128) &&
           list[0] != '\0';
}

int EBoxHostInfoInit(const char *szName, EBOX_HOST_INFO *pInfo) {
    const char *at = strstr(szName, "host");
    if (at == nullptr) return 0;
    // atoi starts behind the four letters of "host": "host12" gives 12.
    pInfo->host = atoi(at + 4);
    pInfo->seq = 1;
    int n = snprintf(pInfo->dir, sizeof(pInfo->dir), "%s%s/", kHostDir, szName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pInfo->dir)) return 0;
    // The handle has to be set up before the ids are loaded, since they are fetched through its
    // slots.
    if (!DRAVEBoxHandleGet(pInfo->dir, &pInfo->handle, pInfo->host)) return 0;
    return EBoxHostInfoIdsLoad(pInfo);
}

// Ends with 0 at the first missing slot or failed read. What was filled until then, including a
// disk list allocated here, stays in the record.
int EBoxHostInfoIdsLoad(EBOX_HOST_INFO *pInfo) {
    EBOX_HANDLE *h = &pInfo->handle;
    char buf[128];
    if (h->ops.VendorIdGet == nullptr || !h->ops.VendorIdGet(h, buf, sizeof(buf))) return 0;
    // The precision keeps at most 31 characters, although buf can hold 127.
    snprintf(pInfo->vendorid, sizeof(pInfo->vendorid), "%.31s", buf);
    if (h->ops.DeviceIdGet == nullptr || !h->ops.DeviceIdGet(h, buf, sizeof(buf))) return 0;
    snprintf(pInfo->deviceid, sizeof(pInfo->deviceid), "%.31s", buf);
    if (pInfo->disks == nullptr && (pInfo->disks = QLIBCSzListAlloc(512)) == nullptr) return 0;
    if (h->ops.DiskPathGet == nullptr || !h->ops.DiskPathGet(h, buf, sizeof(buf))) return 0;
    if (!DiskListSplit(buf, &pInfo->disks)) return 0;
    char sleep[32];
    // A chip whose attribute lacks the key is treated as not supporting deep sleep.
    if (!InfoKeyGet(h->infoPath, "deepsleep_support", sleep, sizeof(sleep)))
        snprintf(sleep, sizeof(sleep), "no");
    pInfo->deepSleep = strcmp(sleep, "yes") == 0 ? 1 : 0;
    return 1;
}

bool EBoxHostInfoIsPrimary(EBOX_HOST_INFO *pInfo) {
    char emid[32];
    return DRAVEBoxHostInfoDeviceEMIDGet(&pInfo->handle, emid, sizeof(emid)) == 1 &&
           strcmp(emid, "0") == 0;
}

namespace {

// One table row: a full model name and its count.
struct ModelCount {
    const char *name;
    int count;
};

// These counts are per chip: DRAVEBoxUnitLedDiskStatusControl subtracts them along the chain. With
// chips of 3 disks each, unit index 4 becomes index 1 of the second chip.
constexpr ModelCount kDiskCounts[] = {
    {"Dravonix-EQ7", 5},    {"Dravonix-EQ740", 5},    {"Dravonix-EQ743", 5},
    {"Dravonix-EV6", 4},    {"Dravonix-EV640", 4},    {"Dravonix-EV643", 4},
    {"Dravonix-EV9544", 3}, {"Dravonix-EQ9544", 3},   {"Dravonix-EV9544rp", 3},
    {"Dravonix-EV9547", 3}, {"Dravonix-EV9547rp", 3}, {"Dravonix-EQ343", 2},
};
// The first fitting row counts, so a name must stand before the longer names that begin with it:
// "Dravonix-EV6" has to meet its own 1 before the 3 of "Dravonix-EV643".
constexpr ModelCount kFanCounts[] = {
    {"Dravonix-EQ7", 1},    {"Dravonix-EQ740", 1},    {"Dravonix-EQ343", 1},
    {"Dravonix-EQ743", 2},  {"Dravonix-EV6", 1},      {"Dravonix-EV640", 1},
    {"Dravonix-EV9544", 4}, {"Dravonix-EQ9544", 4},   {"Dravonix-EV9544rp", 4},
    {"Dravonix-EV9547", 4}, {"Dravonix-EV9547rp", 4}, {"Dravonix-EV643", 3},
};

// Looks up the chip's name in a table whose length is deduced from the array. The result -1 covers
// a missing handle, slot or name, a chip in error handling, a failed state query and a model
// without a row.
template <size_t N>
int ModelCountGet(EBOX_HANDLE *pHandle, const ModelCount (&table)[N]) {
    if (pHandle == nullptr) return -1;
    if (ChipErrorState(pHandle) != 0) return -1;
    if (pHandle->ops.UniqueGet == nullptr) return -1;
    const char *name = pHandle->ops.UniqueGet(pHandle);
    if (name == nullptr) return -1;
    // Only the length of the chip's name is compared, so a row fits when it begins with that name,
    // not just when both are equal.
    size_t len = strlen(name);
    for (const ModelCount &m : table)
        if (strncmp(name, m.name, len) == 0) return m.count;
    return -1;
}

}  // namespace

int EBoxModelDiskCountGet(EBOX_HANDLE *pHandle) {
    return ModelCountGet(pHandle, kDiskCounts);
}

int EBoxModelFanCountGet(EBOX_HANDLE *pHandle) {
    return ModelCountGet(pHandle, kFanCounts);
}

int EBoxSysfsGPIOWrite(EBOX_HANDLE *pHandle, unsigned value) {
    return qlibc::platform::EBoxHw().gpioWrite(pHandle->gpioPath, value) > 0 ? 1 : 0;
}

// The attribute text is hexadecimal, with or without "0x": "1f" gives 31. A failed read leaves
// pValue alone.
bool EBoxSysfsGPIORead(EBOX_HANDLE *pHandle, unsigned *pValue) {
    char buf[32];
    buf[0] = '\0';
    if (qlibc::platform::EBoxHw().gpioRead(pHandle->gpioPath, buf, sizeof(buf)) <= 0) return false;
    *pValue = static_cast<unsigned>(strtoul(buf, nullptr, 16));
    return true;
}

bool EBoxIs3xxxChip(const char *szDeviceId) {
    return strstr(szDeviceId, "3726") != nullptr || strstr(szDeviceId, "3826") != nullptr;
}

bool EBoxIs9705Chip(const char *szDeviceId) {
    return strstr(szDeviceId, "9705") != nullptr;
}

// Searches the records in list order and returns the disk's position within the list of the first
// unit that has it. When no unit has it, the result is -1 and szBuf is not written.
int EBoxDiskUnitNameFind(const char *szDisk, char *szBuf, int cbBuf, EBOX_HOST_INFO *pUnits) {
    for (EBOX_HOST_INFO *u = pUnits; u != nullptr; u = u->next) {
        if (u->disks == nullptr) continue;
        int at = QLIBCSzListFind(u->disks, szDisk);
        if (at < 0) continue;
        const char *model =
            u->handle.ops.UniqueGet != nullptr ? u->handle.ops.UniqueGet(&u->handle) : kUnknown;
        char name[32];
        snprintf(name, sizeof(name), "%s-%u", model, static_cast<unsigned>(u->seq));
        // The common prefix is dropped for display: "Dravonix-EQ343" with sequence number 2 is
        // shown as "EQ343-2", while "Unknown-1" stays whole.
        const char *shown = strncmp(name, "Dravonix-", 9) == 0 ? name + 9 : name;
        // With cbBuf 0 a caller gets the position alone.
        if (cbBuf > 0) snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", shown);
        return at;
    }
    return -1;
}

namespace {

// The EMID of a record as a number; false when it cannot be read.
bool EmidOf(EBOX_HOST_INFO *pInfo, long *pEmid) {
    char emid[32];
    if (DRAVEBoxHostInfoDeviceEMIDGet(&pInfo->handle, emid, sizeof(emid)) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get EMID of %s", pInfo->dir);
        return false;
    }
    *pEmid = strtol(emid, nullptr, 10);
    return true;
}

// The unit record of a primary chip: the unit handle, the chip's handle behind
// it, the disks and the sequence number.
bool UnitSetUp(EBOX_HOST_INFO *pRec, QLIBSZLIST *pSeq) {
    if (!DRAVEBoxUnitHandleGet(pRec->dir, &pRec->handle, pRec->host)) return false;
    // The unit handle is set up first because this call fills the chip handle that its next points
    // to.
    if (!DRAVEBoxHandleGet(pRec->dir, pRec->handle.next, pRec->host)) return false;
    if ((pRec->disks = QLIBCSzListAlloc(512)) == nullptr) return false;
    char list[128];
    if (!InfoKeyGet(pRec->handle.infoPath, "drav_device_list", list, sizeof(list)) ||
        !DiskListSplit(list, &pRec->disks))
        return false;
    // Without a sequence list the unit is simply number 1.
    if (pSeq == nullptr) {
        pRec->seq = 1;
        return true;
    }
    // 0 remains when the unit has no usable first disk or no item matches it.
    pRec->seq = 0;
    const char *first = pRec->disks->nItem > 0 ? QLIBCSzListGet(pRec->disks, 0) : nullptr;
    if (first == nullptr || strlen(first) < 5) return true;
    // Compares the first disk's name from its sixth character on with each item, over the item's
    // length. For "/dev/sdc" and the items "sdb", "sdc" the match is at k = 1, which gives
    // sequence number 2.
    for (int k = 0; k < pSeq->nItem; ++k) {
        const char *item = QLIBCSzListGet(pSeq, k);
        if (item != nullptr && strncmp(first + 5, item, strlen(item)) == 0) {
            pRec->seq = k + 1;
            break;
        }
    }
    return true;
}

}  // namespace

// Adds a new record made from pChip. The first record starts the list whatever its role, a later
// primary goes to the end and a later secondary is placed by its EMID. On 1 the record belongs to
// the list; on 0 it has been freed.
int EBoxHostInfoMergeOne(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pChip, QLIBSZLIST *pSeq) {
    // Zeroed memory leaves next null, which ends the list when the record becomes its tail.
    auto *rec = static_cast<EBOX_HOST_INFO *>(calloc(1, sizeof(EBOX_HOST_INFO)));
    if (rec == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, 0);
    memcpy(rec->vendorid, pChip->vendorid, sizeof(rec->vendorid));
    memcpy(rec->deviceid, pChip->deviceid, sizeof(rec->deviceid));
    memcpy(rec->dir, pChip->dir, sizeof(rec->dir));
    // The handle and the disks are not taken over from pChip; they are obtained anew below.
    rec->host = pChip->host;
    rec->deepSleep = pChip->deepSleep;
    // Decided on pChip, because rec has no working handle yet.
    bool primary = EBoxHostInfoIsPrimary(pChip);
    bool ok =
        primary ? UnitSetUp(rec, pSeq) : DRAVEBoxHandleGet(rec->dir, &rec->handle, rec->host) == 1;
    if (ok && *ppList == nullptr) {
        *ppList = rec;
        return 1;
    }
    if (ok && primary) {
        EBOX_HOST_INFO *last = *ppList;
        while (last->next != nullptr) last = last->next;
        last->next = rec;
        return 1;
    }
    if (ok) {
        // Secondary chips are kept ascending by EMID, equal ones in arrival order.
        long mine = 0;
        ok = EmidOf(rec, &mine);
        // link points at the pointer to be changed, so inserting at the head needs no case of its
        // own. With EMIDs 1 and 3 in the list, a 2 passes the 1, stops at the 3 and is linked
        // between them.
        EBOX_HOST_INFO **link = ppList;
        while (ok && *link != nullptr) {
            long theirs = 0;
            // An unreadable EMID in the list gives up the insertion, since the right place cannot
            // be told.
            if (!(ok = EmidOf(*link, &theirs))) break;
            if (theirs > mine) break;
            link = &(*link)->next;
        }
        if (ok) {
            rec->next = *link;
            *link = rec;
            return 1;
        }
    }
    // rec is not linked anywhere on this path, so freeing it leaves the list as it was.
    DRAVEBoxHostInfoFree(rec);
    return 0;
}

// Links pChip itself, not a copy, so the handle must live as long as the unit's chain. The disks
// are added before the chip is linked, so a failure leaves the chain unchanged.
int EBoxUnitChipJoin(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *pChip) {
    char list[128];
    if (!InfoKeyGet(pChip->infoPath, "drav_device_list", list, sizeof(list))) return 0;
    if (!DiskListSplit(list, &pUnit->disks)) return 0;
    // The chip becomes the tail; an old next would drag other handles into the unit.
    pChip->next = nullptr;
    EBOX_HANDLE **link = &pUnit->handle.next;
    while (*link != nullptr) link = &(*link)->next;
    *link = pChip;
    return 1;
}

bool HandleCommonSet(EBOX_HANDLE *pHandle, const char *szDir, int host) {
    pHandle->host = host;
    int n = snprintf(pHandle->gpioPath, sizeof(pHandle->gpioPath), "%s%s", szDir, kGpioName);
    int m = snprintf(pHandle->infoPath, sizeof(pHandle->infoPath), "%s%s", szDir, kInfoName);
    // snprintf returns the length it wanted, so a result equal to the buffer size already means
    // that the path was cut.
    if (n < 0 || m < 0 || static_cast<size_t>(n) >= sizeof(pHandle->gpioPath) ||
        static_cast<size_t>(m) >= sizeof(pHandle->infoPath))
        return false;
    int semid = -1;
    if (!DRAVEBox3xxxSemGet(pHandle, &semid)) {
        QLIBC_LOG(LOG_ERR, "init public member Semid fail\n");
        // The handle remains usable without a semaphore: a negative id makes HostSemOp ask for one
        // later.
        semid = -1;
    }
    pHandle->Semid = semid;
    return true;
}

bool DiskListSplit(const char *szList, QLIBSZLIST **ppList) {
    // A negative result alone is a failure; 0 is accepted.
    return QLIBCStrSep(szList, ",", ppList) >= 0;
}

int ChipErrorState(EBOX_HANDLE *pHandle) {
    // A chip without the slot counts as not in error handling, so callers carry on with it.
    if (pHandle->ops.ErrorProcessGet == nullptr) return 0;
    int inError = 0;
    if (!pHandle->ops.ErrorProcessGet(pHandle, &inError)) return -1;
    return inError ? 1 : 0;
}

int ChipState9705(EBOX_HANDLE *pHandle) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, -2);
    int state = ChipErrorState(pHandle);
    // The code is recorded here, but the state is still returned, so the caller sees -1.
    if (state < 0) QLIBC_ERR(QLIBC_E_CHILD);
    return state;
}

void SleepMs(unsigned ms) {
    // The product has to fit an unsigned: with 32 bits, ms may be at most 4294967.
    SleepUs(ms * 1000);
}

void SleepUs(unsigned us) {
    // Splits the time so that the nanosecond part stays below one second, as nanosleep demands:
    // 1500000 gives 1 second and 500000000 nanoseconds.
    struct timespec t = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    // nanosleep stores the time left in t, so a wait broken by a signal continues with the rest
    // instead of starting over. Any other error ends the wait.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void SleepSeconds(unsigned seconds) {
    (void)qlibc::platform::Machine().wait(-1, seconds);
}

}  // namespace drav::eunit

int drav::eunit::HostSemOp(EBOX_HANDLE *pHandle, short op) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    // A handle whose set-up found no semaphore gets one here and keeps the id for later steps.
    if (pHandle->Semid < 0) {
        int semid = -1;
        if (!DRAVEBox3xxxSemGet(pHandle, &semid)) {
            QLIBC_LOG(LOG_ERR, "DRAVEBox3xxxSemGet fail\n");
            return 0;
        }
        pHandle->Semid = semid;
    }
    // SEM_UNDO: a program that dies holding the semaphore gives it back.
    struct sembuf step = {0, op, SEM_UNDO};
    // A semop interrupted by a signal has changed nothing, so the same step can be repeated; other
    // errors are logged and give 0.
    while (semop(pHandle->Semid, &step, 1) != 0) {
        if (errno == EINTR) continue;
        QLIBC_LOG(LOG_ERR, "semop fail semid %d errno %d\n", pHandle->Semid, errno);
        return 0;
    }
    return 1;
}

// Turns the short name in the chip's attribute into the full one. Only names in shortNames are
// considered, so a model of kFull that the caller does not list gives kUnknown.
const char *drav::eunit::FullModelName(EBOX_HANDLE *pHandle,
                                       std::initializer_list<const char *> shortNames,
                                       int errCode) {
    // The full names live as long as the library: callers keep the pointer.
    static const char *const kFull[] = {
        "Dravonix-EQ7",      "Dravonix-EQ740", "Dravonix-EQ743",  "Dravonix-EQ343",
        "Dravonix-EV6",      "Dravonix-EV640", "Dravonix-EQ9544", "Dravonix-EV9544",
        "Dravonix-EV9544rp", "Dravonix-EV643", "Dravonix-EV9547", "Dravonix-EV9547rp",
    };
    char unique[32];
    if (pHandle == nullptr || !InfoKeyGet(pHandle->infoPath, "Unique", unique, sizeof(unique))) {
        // errCode is for a missing handle or key only; an unlisted model records nothing.
        if (errCode != 0) QLIBC_ERR(errCode);
        return kUnknown;
    }
    for (const char *s : shortNames) {
        // unique holds at most 32 bytes, so this limit covers the whole text and the test is for
        // equality: "EV9544" does not match "EV9544rp".
        if (strncmp(unique, s, 32) != 0) continue;
        // Skips the nine characters of "Dravonix-", so "EV640" finds "Dravonix-EV640". The pointer
        // returned is the static one, not one into the local buffer.
        for (const char *full : kFull)
            if (strcmp(full + 9, s) == 0) return full;
    }
    return kUnknown;
}

int drav::eunit::RegisterBitGet(EBOX_HANDLE *pHandle, int reg, unsigned bit, int inErrorResult,
                                int inErrorCode, int failCode) {
    if (pHandle == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int state = ChipErrorState(pHandle);
    if (state < 0) {
        if (failCode != 0) QLIBC_ERR(failCode);
        return -1;
    }
    // The register is not read in this state; the caller chooses which answer stands in for the
    // bit.
    if (state > 0) {
        if (inErrorCode != 0) QLIBC_ERR(inErrorCode);
        return inErrorResult;
    }
    unsigned value = 0;
    if (!RegReadLocked(pHandle, reg, &value)) return -1;
    // Reduces the masked value to 1 or 0: value 0x14 with bit 0x04 gives 1, with bit 0x08 gives 0.
    return (value & bit) != 0 ? 1 : 0;
}
