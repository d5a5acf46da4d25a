/*
 * Adds, removes and changes the layers of a space as whole operations over the layer table and the
 * status file. An operation collects the space's key and its entry as a hash, works on the devices
 * and writes the entry back. Adding and removing one layer share AroundLayers, which takes the
 * layers above off and puts them back. The calls that read or write the status file take the layer
 * lock themselves, so a caller must not hold it already.
 */
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "storage/vspace/vspace_layer_ops.h"

using namespace drav::vspace;

namespace {

// The common input owned for one operation.
struct Input {
    // Both are owned here. The destructor frees whatever DRAVVirtualSpaceCommonInputGet left, also
    // when that call failed after allocating the hash.
    char *key = nullptr;
    QLIBSZHASH *hash = nullptr;
    Input() = default;
    // A copy would free the same key and hash twice.
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input() { DRAVVirtualSpaceCommonInputFree(key, hash); }
};

// Gives an empty text instead of NULL, so the result can go into a log format or be tested by its
// first character.
const char *Key(const Input &in) {
    return in.key != nullptr ? in.key : "";
}

// The walks of DRAVVirtualSpaceCreate and DRAVVirtualSpaceDelete: the layers
// above come off, the work runs on the device under the layer, and the layers
// above go back on whatever it leaves, even when it failed.
template <class Work>
int AroundLayers(SPACE_INFO *pSpace, int type, int mode, int action, char *szDev, int cbDev,
                 Work &&work) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Input in;
    if (DRAVVirtualSpaceCommonInputGet(pSpace, &in.key, &in.hash) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get space info " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Asked before anything is unloaded, so a refusal leaves the stack as it was.
    if (DRAVVirtualSpaceCanDo(pSpace, action, type, nullptr) != 1) return -1;
    char base[DRAV_VSPACE_DEV_SIZE] = "";
    if (VSpaceLayerUnloadAbove(Key(in), pSpace->szPath, type, &in.hash, mode, base, sizeof(base)) !=
        0) {
        QLIBC_LOG(LOG_ERR, "Failed to unload top layer of space type [%X] of space [%s]", type,
                  pSpace->szPath);
        return QLIBC_FAIL(QLIBC_E_SYSCALL);
    }
    char after[DRAV_VSPACE_DEV_SIZE] = "";
    // Work that returns 0 must have filled after, since the layers above are then loaded on that
    // device.
    const int ret = work(in, base, after);
    // On failure the layers above go back on the old device.
    const char *reloadOn = ret == 0 ? after : base;
    char top[DRAV_VSPACE_DEV_SIZE] = "";
    if (VSpaceLayerReloadAbove(type, reloadOn, Key(in), pSpace, &in.hash, top, sizeof(top)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to reload layer for [%X] on device [%s] of space [%s]", type,
                  reloadOn, pSpace->szPath);
        return -1;
    }
    // The failure of the work is reported only now, when the layers above are back.
    if (ret != 0) return -1;
    if (VSpaceLayerSpaceFill(in.hash, pSpace) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to check space info of [%s]", pSpace->szReference);
    // A NULL szDev means the top device is not wanted. A buffer that is too small fails the call,
    // but the layer change stays in place.
    if (szDev != nullptr && (cbDev <= 0 || !qlibc::CopyWhole(szDev, cbDev, top)))
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}

}  // namespace

// Gives the space's key and, if ppHash is set, its entry. *ppHash may bring a hash to reuse or
// NULL for a new one; a new one stays there on failure too, for the caller to free. The key is
// handed over only on success, and is then the caller's to free.
int DRAVVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **pszKey, QLIBSZHASH **ppHash) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::MallocPtr<char> key(DRAVSpaceUUIDGet(pSpace));
    if (key == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to get uuid of space [%s]", pSpace->szPath);
        return -1;
    }
    if (ppHash != nullptr) {
        if (*ppHash == nullptr) {
            *ppHash = QLIBCSzHashAlloc(512);
            if (*ppHash == nullptr) {
                QLIBC_ERR(QLIBC_E_NOMEM);
                QLIBC_LOG(LOG_ERR, "Failed to alloc list, " QLIBC_ERR_STATE_FMT,
                          QLIBC_ERR_STATE_ARGS);
                return -1;
            }
        }
        // A reused hash may still hold the items of an earlier lookup.
        QLIBCSzHashRemoveAll(*ppHash);
        const VSPACE_LAYER_KEY byKey = {key.get(), nullptr};
        const VSPACE_LAYER_KEY byPath = {nullptr, pSpace->szPath};
        // The key is tried first, then the space path, then a bare entry is made. The path finds a
        // line that stands under another key than the space has now; "UUID" then holds the key of
        // that line.
        int r = DRAVVirtualSpaceLayerGet(kStatusFile, &byKey, ppHash, nullptr);
        if (r == 0) {
            r = QLIBCSzHashSetValue(ppHash, "UUID", key.get()) < 0 ? -1 : 0;
        } else if (QLIBCErrGet() == QLIBC_E_NOTFOUND) {
            r = DRAVVirtualSpaceLayerGet(kStatusFile, &byPath, ppHash, nullptr);
            // A space without an entry starts from its own device.
            if (r != 0 && QLIBCErrGet() == QLIBC_E_NOTFOUND)
                r = DRAVVirtualSpaceLayerInit(pSpace, ppHash);
        }
        if (r != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get vspace mapping list, " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    // A caller that passes no pszKey wants only the hash, and MallocPtr frees the key.
    if (pszKey != nullptr) *pszKey = key.release();
    return 0;
}

// Either part may be NULL. The caller's own pointers are not cleared.
void DRAVVirtualSpaceCommonInputFree(char *szKey, QLIBSZHASH *pHash) {
    free(szKey);
    if (pHash != nullptr) QLIBCSzHashFree(pHash);
}

// Returns 1 when the action is allowed. Otherwise the error code tells the reason, such as
// kErrNoSupport, or QLIBC_E_ACCESS when the layer itself refuses. *pAroundLayers is written only
// together with a 1.
int DRAVVirtualSpaceCanDo(const SPACE_INFO *pSpace, int action, int type, int *pAroundLayers) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Type 0 and DRAV_VSPACE_LAYER_ANY stand for no single layer: no row is asked, and the action
    // with the layers present decides.
    if (type != 0 && type != DRAV_VSPACE_LAYER_ANY) {
        const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
        if (row == nullptr) return QLIBC_FAIL_AS(drav::storage::kErrNoImpl, 0);
        void *handle = nullptr;
        void *conf = ConfFind(*row, const_cast<SPACE_INFO *>(pSpace), &handle);
        int allowed = 1;
        if (row->fnLayerIsSupport == nullptr || row->fnLayerIsSupport() != 1) {
            QLIBC_ERR(drav::storage::kErrNoSupport);
            allowed = 0;
        } else {
            // The last field is 1 only for action 0, the one DRAVVirtualSpaceCreate asks with.
            const VSPACE_LAYER_CANDO ask = {static_cast<int>(pSpace->type), conf, action,
                                            action == 0 ? 1 : 0};
            if (row->fnLayerCanDo == nullptr || row->fnLayerCanDo(&ask) != 1) {
                QLIBC_ERR(QLIBC_E_ACCESS);
                allowed = 0;
            }
        }
        // Freed after a refusal too, and only once the layer has looked at conf.
        if (handle != nullptr && row->fnLayerConfFree != nullptr) row->fnLayerConfFree(handle);
        if (allowed == 0) return 0;
    }
    int mask = 0;
    if (DRAVVirtualSpaceLayerNumGet(pSpace, &mask) != 0) return QLIBC_FAIL_AS(QLIBC_E_SYSCALL, 0);
    int around = 0;
    switch (action) {
        case 0:
        case 2:
        case 5:
        case 7:
        case 8:
            // These actions need the layer to be absent: with HA in the mask, type HA is refused
            // with kErrPresent.
            if ((mask & type) != 0) return QLIBC_FAIL_AS(drav::storage::kErrPresent, 0);
            around = 1;
            break;
        case 1:
        case 3:
        case 6:
        case 9:
        case 10:
            around = mask != 0;
            break;
        case 4:
            // The reverse of the group above: the layer must be there.
            if ((mask & type) == 0) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
            around = 1;
            break;
        case 11:
            // The answer is 1 only when a present layer has no resize function, as with flash
            // cache.
            around = VSpaceLayerIsResizable(mask) == 0;
            break;
        case 12:
            around = 0;
            break;
        default:
            QLIBC_LOG(LOG_ERR, "bad action (%d) [%s]", action, pSpace->szPath);
            return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    }
    if (pAroundLayers != nullptr) *pAroundLayers = around;
    return 1;
}

// Adds one layer and returns the new top device in szDev. With a NULL pConf, the configuration is
// searched through ConfFind.
int DRAVVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConf, char *szDev, int cbDev) {
    return AroundLayers(
        pSpace, type, 1, 0, szDev, cbDev, [&](Input &in, const char *base, char *after) {
            const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
            void *handle = nullptr;
            void *conf = pConf;
            if (conf == nullptr && row != nullptr) conf = ConfFind(*row, pSpace, &handle);
            int ret =
                VSpaceLayerCreate(type, base, pSpace, conf, &in.hash, after, DRAV_VSPACE_DEV_SIZE);
            // The entry is written only once the layer has been made. A failed write counts as
            // failed work, so AroundLayers puts the layers above back on base.
            if (ret != 0)
                QLIBC_ERR(QLIBC_E_SYSCALL);
            else if (DRAVVirtualSpaceLayerSet(Key(in), in.hash) != 0)
                ret = QLIBC_FAIL(QLIBC_E_SYSCALL);
            // Only ConfFind sets handle, so row is not NULL here, and the table gives each real
            // layer a free function.
            if (handle != nullptr) row->fnLayerConfFree(handle);
            return ret;
        });
}

int DRAVVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szDev, int cbDev) {
    return AroundLayers(
        pSpace, type, 2, 1, szDev, cbDev, [&](Input &in, const char *own, char *after) {
            if (VSpaceLayerDelete(type, own, pSpace, &in.hash, after, DRAV_VSPACE_DEV_SIZE) != 0)
                return QLIBC_FAIL(QLIBC_E_SYSCALL);
            // With a key the line is rewritten from the hash; without one it is found by the
            // "UUID" item and removed.
            const int r = Key(in)[0] != '\0' ? DRAVVirtualSpaceLayerSet(Key(in), in.hash)
                                             : DRAVVirtualSpaceLayerDelete(
                                                   QLIBCSzHashGetValue(in.hash, "UUID"), 1);
            return r != 0 ? QLIBC_FAIL(QLIBC_E_SYSCALL) : 0;
        });
}

// Takes the layers off from the top down, since each rests on what is below it: with flash cache
// over HA, flash cache goes first. A failed layer ends the walk with -1, and the entry stays in
// the file because it is removed only after the loop.
int DRAVVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szDev, int cbDev) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Input in;
    if (DRAVVirtualSpaceCommonInputGet(pSpace, &in.key, &in.hash) != 0) return -1;
    // Stops on the row before the end row, which is the top layer, FCACHE.
    const VSPACE_LAYER_OPS *last = kOps;
    while (last[1].type != 0) ++last;
    for (const VSPACE_LAYER_OPS *row = last; row >= kOps; --row) {
        const char *present = Present(in.hash, row->name);
        if (present == nullptr) continue;
        // Copied because the hash owns the text behind present, and the item is removed below.
        const std::string dev = present;
        char under[DRAV_VSPACE_DEV_SIZE] = "";
        if (VSpaceLayerUnderDevGet(row->type, in.hash, under, sizeof(under)) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to get under dev path");
        const VSPACE_LAYER_PARAM req = {dev.c_str(), pSpace, under};
        const int ret =
            row->fnLayerDelete != nullptr ? row->fnLayerDelete(&req) : DRAV_VSPACE_NOT_IMPLEMENTED;
        if (ret < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to delete [%s]", row->name);
            return -1;
        }
        // What is gone from under the layers above is their device no more.
        QLIBCSzHashRemoveKey(in.hash, row->name);
    }
    const char *uuid = QLIBCSzHashGetValue(in.hash, "UUID");
    // Without a key the "UUID" item names the line. With neither there is no line to remove, which
    // is no error.
    const char *line = Key(in)[0] != '\0' ? Key(in) : uuid;
    if (line != nullptr && line[0] != '\0' && DRAVVirtualSpaceLayerDelete(line, 1) != 0)
        return QLIBC_FAIL(QLIBC_E_SYSCALL);
    // The record must not go on naming devices that are gone.
    pSpace->szVSpaceDev[0] = '\0';
    pSpace->szSnapOrgDev[0] = '\0';
    // What remains is the space's own device: the "SPACE" item or, without one, the path in the
    // record.
    const char *space = QLIBCSzHashGetValue(in.hash, "SPACE");
    if (szDev != nullptr &&
        (cbDev <= 0 || !qlibc::CopyWhole(szDev, cbDev, space != nullptr ? space : pSpace->szPath)))
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}

// The notice lives on this function's stack, so a callback must not keep its address. A NULL
// callback is no error.
int VSpaceCallbackInvoke(VSPACE_CALLBACK fnCallback, int code, int value) {
    if (fnCallback == nullptr) return 0;
    const VSPACE_NOTIFY notify = {code, value, 0};
    fnCallback(&notify);
    return 0;
}

// Gives a space a new reference, a new RAID UUID or both, in the layers, in the status file and
// last in the caller's record. Failures to write the entry are logged, and the call still returns
// 0.
int DRAVVirtualSpaceChangeAll(const VSPACE_CHANGE_REQ *pReq) {
    if (pReq == nullptr || pReq->pSpace == nullptr || pReq->flags == 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    SPACE_INFO *space = pReq->pSpace;
    int around = 0;
    if (DRAVVirtualSpaceCanDo(space, 12, DRAV_VSPACE_LAYER_ANY, &around) != 1) return -1;
    if (around == 1) {
        VSpaceCallbackInvoke(pReq->fnCallback, 8, 0);
        VSpaceCallbackInvoke(pReq->fnCallback, 10, 0);
    }
    Input in;
    if (DRAVVirtualSpaceCommonInputGet(space, &in.key, &in.hash) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get space info " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    int mask = 0;
    if (DRAVVirtualSpaceLayerNumGet(space, &mask) != 0) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    // Runs while the entry and the record still hold the old values; both are updated only below.
    VSpaceLayerChangeAll(space, pReq->flags, pReq->szNewReference, Key(in), pReq->szNewRaidUUID,
                         mask);
    // A flag counts only together with its text.
    const bool byRef =
        (pReq->flags & DRAV_VSPACE_CHANGE_REFERENCE) != 0 && pReq->szNewReference != nullptr;
    const bool byUuid =
        (pReq->flags & DRAV_VSPACE_CHANGE_RAID_UUID) != 0 && pReq->szNewRaidUUID != nullptr;
    if (byRef) QLIBCSzHashSetValue(&in.hash, "REFERENCE", pReq->szNewReference);
    if (byUuid) {
        // Lines are keyed by UUID, so a new UUID means a new line. It is written first, and the ||
        // skips the removal when that fails, so the old line is kept.
        if (DRAVVirtualSpaceLayerSet(pReq->szNewRaidUUID, in.hash) != 0 ||
            DRAVVirtualSpaceLayerDelete(Key(in), 1) != 0)
            QLIBC_LOG(LOG_ERR, "failed to move the entry of [%s]", space->szPath);
    } else if (DRAVVirtualSpaceLayerSet(Key(in), in.hash) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write the entry of [%s]", space->szPath);
    }
    if (byUuid) {
        if (space->pRaidList == nullptr || space->pRaidList->info == nullptr)
            QLIBC_LOG(LOG_ERR, "Not found RAID. Failed to change RAID UUID [%s] of space [%s]",
                      pReq->szNewRaidUUID, space->szPath);
        else
            qlibc::CopyCut(space->pRaidList->info->uuid, pReq->szNewRaidUUID);
    }
    if (byRef) qlibc::CopyCut(space->szReference, pReq->szNewReference);
    if (around == 1) {
        VSpaceCallbackInvoke(pReq->fnCallback, 11, 0);
        VSpaceCallbackInvoke(pReq->fnCallback, 9, 0);
    }
    return 0;
}

// Returns the number of layers and a list with one handle for each, to be freed with
// DRAVVirtualSpaceConfListFree.
int DRAVVirtualSpaceConfEnum(VSPACE_CONF **ppList) {
    if (ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    size_t rows = 0;
    while (kOps[rows].type != 0) ++rows;
    // The extra zeroed element has type 0 and ends the list: three layers take four elements, and
    // 3 is returned.
    auto *list = static_cast<VSPACE_CONF *>(calloc(rows + 1, sizeof(VSPACE_CONF)));
    if (list == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to calloc, errno=%m");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    for (size_t i = 0; i < rows; ++i)
        list[i] = {kOps[i].type,
                   kOps[i].fnLayerConfGet != nullptr ? kOps[i].fnLayerConfGet() : nullptr};
    *ppList = list;
    return static_cast<int>(rows);
}

void DRAVVirtualSpaceConfListFree(VSPACE_CONF *pList) {
    if (pList == nullptr) return;
    // The end is told by type, not by handle, since HA and snapshot origin have a NULL handle,
    // which VSpaceLayerConfFree skips.
    for (VSPACE_CONF *c = pList; c->type != 0; ++c) VSpaceLayerConfFree(c->type, c->pHandle);
    free(pList);
}
