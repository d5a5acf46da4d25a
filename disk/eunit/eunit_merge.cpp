/*
 * Turns chips found in expansion units into a linked list of EBOX_HOST_INFO records and looks up
 * the unit a disk sits in. EBoxHostInfoMergeOne copies a found chip into a new record and links
 * it. For a primary chip, UnitSetUp also fills the handles, the disk list and the sequence number
 * that EBoxDiskUnitNameFind later reads. EBoxUnitChipJoin adds a further chip's disks and handle
 * to a unit record that already exists.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

// Returns the disk's index in its unit's list, or -1 when no unit lists it. The name is model plus
// sequence number without the brand prefix: "Dravonix-EQ743" with seq 2 becomes "EQ743-2". A cbBuf
// of zero or less leaves szBuf alone but still returns the index.
int EBoxDiskUnitNameFind(const char *szDisk, char *szBuf, int cbBuf, EBOX_HOST_INFO *pUnits) {
    for (EBOX_HOST_INFO *u = pUnits; u != nullptr; u = u->next) {
        if (u->disks == nullptr) continue;
        int at = QLIBCSzListFind(u->disks, szDisk);
        if (at < 0) continue;
        const char *model =
            u->handle.ops.UniqueGet != nullptr ? u->handle.ops.UniqueGet(&u->handle) : kUnknown;
        char name[32];
        snprintf(name, sizeof(name), "%s-%u", model, static_cast<unsigned>(u->seq));
        const char *shown = std::string_view(name).starts_with("Dravonix-") ? name + 9 : name;
        if (cbBuf > 0) qlibc::CopyCut(szBuf, static_cast<size_t>(cbBuf), shown);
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
    // handle.next is still null in the freshly zeroed record, so the unit handle has to be fetched
    // first.
    if (!DRAVEBoxHandleGet(pRec->dir, pRec->handle.next, pRec->host)) return false;
    if ((pRec->disks = QLIBCSzListAlloc(512)) == nullptr) return false;
    char list[128];
    if (!InfoKeyGet(pRec->handle.infoPath, "drav_device_list", list, sizeof(list)) ||
        !DiskListSplit(list, &pRec->disks))
        return false;
    if (pSeq == nullptr) {
        pRec->seq = 1;
        return true;
    }
    // The sequence number is the 1-based place in pSeq of the item that begins the first disk's
    // name after its first five characters, the length of "/dev/". With "/dev/sdca" and the items
    // "sdb", "sdc" it is 2. It stays 0 when there is no disk, the name is too short or no item
    // fits.
    pRec->seq = 0;
    const char *first = pRec->disks->nItem > 0 ? QLIBCSzListGet(pRec->disks, 0) : nullptr;
    if (first == nullptr || strlen(first) < 5) return true;
    for (int k = 0; k < pSeq->nItem; ++k) {
        const char *item = QLIBCSzListGet(pSeq, k);
        if (item != nullptr && std::string_view(first + 5).starts_with(item)) {
            pRec->seq = k + 1;
            break;
        }
    }
    return true;
}

}  // namespace

// Returns 1 when the new record is in the list, which then owns it, and 0 when nothing was linked
// and the record was freed. pChip is only read.
int EBoxHostInfoMergeOne(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pChip, QLIBSZLIST *pSeq) {
    auto *rec = static_cast<EBOX_HOST_INFO *>(calloc(1, sizeof(EBOX_HOST_INFO)));
    if (rec == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, 0);
    memcpy(rec->vendorid, pChip->vendorid, sizeof(rec->vendorid));
    memcpy(rec->deviceid, pChip->deviceid, sizeof(rec->deviceid));
    memcpy(rec->dir, pChip->dir, sizeof(rec->dir));
    rec->host = pChip->host;
    rec->deepSleep = pChip->deepSleep;
    bool primary = EBoxHostInfoIsPrimary(pChip);
    bool ok =
        primary ? UnitSetUp(rec, pSeq) : DRAVEBoxHandleGet(rec->dir, &rec->handle, rec->host) == 1;
    // The first record needs no place among others, so its EMID is not read here, even for a
    // secondary chip.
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
        EBOX_HOST_INFO **link = ppList;
        while (ok && *link != nullptr) {
            long theirs = 0;
            // One unreadable EMID in the list leaves the position unknown, so the merge fails with
            // the list unchanged.
            if (!(ok = EmidOf(*link, &theirs))) break;
            // Stopping only at a greater EMID puts a new 5 behind an existing 5: 2, 5, 8 becomes
            // 2, 5, 5, 8.
            if (theirs > mine) break;
            link = &(*link)->next;
        }
        if (ok) {
            rec->next = *link;
            *link = rec;
            return 1;
        }
    }
    DRAVEBoxHostInfoFree(rec);
    return 0;
}

// The disks are added before the handle is linked, so on a return of 0 pChip is not part of the
// unit's chain.
int EBoxUnitChipJoin(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *pChip) {
    char list[128];
    if (!InfoKeyGet(pChip->infoPath, "drav_device_list", list, sizeof(list))) return 0;
    if (!DiskListSplit(list, &pUnit->disks)) return 0;
    // The chip becomes the tail of the chain, so an old next pointer must not drag other handles
    // in.
    pChip->next = nullptr;
    EBOX_HANDLE **link = &pUnit->handle.next;
    while (*link != nullptr) link = &(*link)->next;
    *link = pChip;
    return 1;
}

}  // namespace drav::eunit
