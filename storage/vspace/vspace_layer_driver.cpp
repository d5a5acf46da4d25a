/*
 * Runs the operations of the layers stacked on a space through the function pointers of the kOps
 * rows. The rows stand bottom to top and end with a row of type 0, so walks go up to build and
 * down to take apart. The hash of one status entry is the shared state: it holds the reference,
 * the space's path and each layer's device under the row's name. Single-layer steps find devices
 * in it and update it; here only VSpaceLayerEntryCommit writes it out.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "storage/vspace/vspace_layer_ops.h"

using namespace drav::vspace;

namespace {

// The row before the terminator. The table must hold at least one real row, as the test starts at
// the second.
const VSPACE_LAYER_OPS *Last() {
    const VSPACE_LAYER_OPS *row = kOps;
    while (row[1].type != 0) ++row;
    return row;
}

// The device under a row: the nearest present layer before it, else "SPACE".
const char *Under(const VSPACE_LAYER_OPS *row, const QLIBSZHASH *pHash) {
    // Steps back before it looks, so the row itself is not consulted and the bottom row goes
    // straight to "SPACE". With A and C present in rows A, B, C, both B and C lie on A's device.
    // The row must point into kOps itself, or the walk would not meet its end.
    for (const VSPACE_LAYER_OPS *r = row; r != kOps;)
        if (const char *dev = Present(pHash, (--r)->name)) return dev;
    return QLIBCSzHashGetValue(pHash, "SPACE");
}

// The device on top of the stack: the last present layer, else "SPACE".
const char *Top(const QLIBSZHASH *pHash) {
    // One past the last row is the terminator, so the walk back begins with the topmost layer.
    return Under(Last() + 1, pHash);
}

// Hands a device name to the caller. A NULL buffer means the name is not wanted and succeeds; a
// name that does not fit is an error and not cut, since a shortened path would name another
// device.
int Give(const char *dev, char *szDev, int cbDev) {
    if (szDev == nullptr) return 0;
    if (cbDev <= 0 || !qlibc::CopyWhole(szDev, cbDev, dev)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}

// The reference and the space's path are written with each layer, so an entry is complete from its
// first layer on. SpaceOfEntry reads them back for the unload walks.
int Record(const VSPACE_LAYER_OPS &row, SPACE_INFO *pSpace, const char *dev, QLIBSZHASH **ppHash) {
    if (QLIBCSzHashSetValue(ppHash, "REFERENCE", pSpace->szReference) < 0 ||
        QLIBCSzHashSetValue(ppHash, "SPACE", pSpace->szPath) < 0 ||
        QLIBCSzHashSetValue(ppHash, row.name, dev) < 0)
        return -1;
    return 0;
}

// The space an unload walk acts on, from what the entry holds.
SPACE_INFO SpaceOfEntry(const char *szSpacePath, const QLIBSZHASH *pHash) {
    // Only the path, the reference and the snapshot origin are known here; all other members stay
    // zero.
    SPACE_INFO space = {};
    qlibc::CopyCut(space.szPath, szSpacePath);
    if (const char *ref = QLIBCSzHashGetValue(pHash, "REFERENCE"))
        qlibc::CopyCut(space.szReference, ref);
    if (const char *org = Present(pHash, "SNAPSHOT_ORG")) qlibc::CopyCut(space.szSnapOrgDev, org);
    return space;
}

}  // namespace

int VSpaceLayerUnderDevGet(int type, const QLIBSZHASH *pHash, char *szDev, int cbDev) {
    if (pHash == nullptr || szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Only the row's place in the table matters: the layer itself need not be in the hash, so this
    // also tells where a new layer would go.
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    if (row == nullptr) return QLIBC_FAIL(drav::storage::kErrNoImpl);
    const char *under = Under(row, pHash);
    if (under == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to load [%s] for layer [%X]", "SPACE", type);
        return QLIBC_FAIL(drav::storage::kErrNoEntry);
    }
    return Give(under, szDev, cbDev);
}

namespace {

using Stack = int (*)(const VSPACE_LAYER_PARAM *, char *);

// Create and load: the operation on the device under the layer, then the
// layer recorded in the hash with its new device.
int Stacked(const VSPACE_LAYER_OPS &row, Stack fn, const char *szUnder, SPACE_INFO *pSpace,
            void *pConf, QLIBSZHASH **ppHash, char *szDev, int cbDev, int *pRet) {
    char dev[DRAV_VSPACE_DEV_SIZE] = "";
    const VSPACE_LAYER_PARAM req = {szUnder, pSpace, pConf};
    *pRet = fn != nullptr ? fn(&req, dev) : DRAV_VSPACE_NOT_IMPLEMENTED;
    // *pRet is the operation's own result. When it is not negative and -1 is returned, the layer
    // was made or loaded but recording it or handing out its name failed.
    if (*pRet < 0) return -1;
    if (Record(row, pSpace, dev, ppHash) != 0) return -1;
    return Give(dev, szDev, cbDev);
}

}  // namespace

int VSpaceLayerCreate(int type, const char *szUnder, SPACE_INFO *pSpace, void *pConf,
                      QLIBSZHASH **ppHash, char *szDev, int cbDev) {
    if (szUnder == nullptr || pSpace == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    if (row == nullptr) return QLIBC_FAIL(drav::storage::kErrNoImpl);
    int ret = 0;
    if (Stacked(*row, row->fnLayerCreate, szUnder, pSpace, pConf, ppHash, szDev, cbDev, &ret) == 0)
        return 0;
    // Logged for a failed operation only; a failure after it leaves ret at 0 or above.
    if (ret < 0)
        QLIBC_LOG(LOG_ERR, "Failed to create layer on device [%s] of space [%s], ret=%d", szUnder,
                  pSpace->szPath, ret);
    return -1;
}

int VSpaceLayerLoad(int type, SPACE_INFO *pSpace, const char *szUnder, void *pConf,
                    QLIBSZHASH **ppHash, char *szDev, int cbDev) {
    if (pSpace == nullptr || szUnder == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        // The text tells which argument was NULL; the hash itself is looked at only when the
        // pointer to it is set.
        auto said = [](const void *p) { return p != nullptr ? "Not NULL" : "NULL"; };
        QLIBC_LOG(LOG_ERR, "Bad Parameters, space(%s), under(%s), hash(%s), hash content(%s)",
                  said(pSpace), said(szUnder), said(ppHash),
                  said(ppHash != nullptr ? *ppHash : nullptr));
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    if (row == nullptr) return QLIBC_FAIL(drav::storage::kErrNoImpl);
    int ret = 0;
    if (Stacked(*row, row->fnLayerLoad, szUnder, pSpace, pConf, ppHash, szDev, cbDev, &ret) == 0)
        return 0;
    if (ret < 0) QLIBC_LOG(LOG_ERR, "Failed to load [%s] on [%s]", row->name, szUnder);
    return -1;
}

namespace {

// The row of an operation on the layer's own device, or NULL (recorded).
const VSPACE_LAYER_OPS *RowOnOwnDevice(int type, const char *szLayerDev, const SPACE_INFO *pSpace,
                                       QLIBSZHASH **ppHash) {
    if (szLayerDev == nullptr || pSpace == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    }
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    if (row == nullptr) QLIBC_ERR(drav::storage::kErrNoImpl);
    return row;
}

}  // namespace

int VSpaceLayerDelete(int type, const char *szLayerDev, SPACE_INFO *pSpace, QLIBSZHASH **ppHash,
                      char *szDev, int cbDev) {
    const VSPACE_LAYER_OPS *row = RowOnOwnDevice(type, szLayerDev, pSpace, ppHash);
    if (row == nullptr) return -1;
    // Found before the operation and kept as a copy, because it is passed to the operation and
    // used again after the key is removed.
    const char *found = Under(row, *ppHash);
    const std::string under = found != nullptr ? found : "";
    const VSPACE_LAYER_PARAM req = {szLayerDev, pSpace, under.c_str()};
    const int ret =
        row->fnLayerDelete != nullptr ? row->fnLayerDelete(&req) : DRAV_VSPACE_NOT_IMPLEMENTED;
    if (ret < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to delete [%s] of [%s]", row->name, pSpace->szPath);
        // The layer is still in place and in the hash, so the caller gets the layer's own device
        // back. The result stays -1 whether or not the name fits.
        Give(szLayerDev, szDev, cbDev);
        return -1;
    }
    // From here the stack no longer counts the layer. A buffer too small for the name below fails
    // the call, but the layer is gone all the same.
    QLIBCSzHashRemoveKey(*ppHash, row->name);
    return Give(under.c_str(), szDev, cbDev);
}

int VSpaceLayerUnload(int type, const char *szLayerDev, SPACE_INFO *pSpace, QLIBSZHASH **ppHash,
                      char *szDev, int cbDev) {
    const VSPACE_LAYER_OPS *row = RowOnOwnDevice(type, szLayerDev, pSpace, ppHash);
    if (row == nullptr) return -1;
    const VSPACE_LAYER_PARAM req = {szLayerDev, pSpace, nullptr};
    const int ret =
        row->fnLayerUnLoad != nullptr ? row->fnLayerUnLoad(&req) : DRAV_VSPACE_NOT_IMPLEMENTED;
    // A failed unload leaves the hash and szDev untouched, unlike a failed delete, which hands
    // back the layer's device.
    if (ret < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to unload [%s] of [%s]", row->name, pSpace->szPath);
        return -1;
    }
    const char *found = Under(row, *ppHash);
    // A copy, so the name does not depend on the hash once the key is removed.
    const std::string under = found != nullptr ? found : "";
    QLIBCSzHashRemoveKey(*ppHash, row->name);
    return Give(under.c_str(), szDev, cbDev);
}

int VSpaceLayerUnloadChecked(const VSPACE_LAYER_OPS *pOps, const char *szLayerDev,
                             SPACE_INFO *pSpace, QLIBSZHASH **ppHash) {
    if (pOps == nullptr || szLayerDev == nullptr || pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Action 3 asks about unloading, as 2 asks about loading and 0 about creating in
    // VSpaceLayerLoadOrCreate. A row without the question function counts as a refusal.
    const VSPACE_LAYER_CANDO ask = {static_cast<int>(pSpace->type), nullptr, 3, 0};
    if (pOps->fnLayerCanDo == nullptr || pOps->fnLayerCanDo(&ask) != 1) {
        QLIBC_ERR(QLIBC_E_ACCESS);
        QLIBC_LOG(LOG_ERR, "Not allow to to unload [%s] on [%s] " QLIBC_ERR_STATE_FMT, pOps->name,
                  pSpace->szPath, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return VSpaceLayerUnload(pOps->type, szLayerDev, pSpace, ppHash, nullptr, 0);
}

int VSpaceLayerLoadOrCreate(const VSPACE_LAYER_OPS *pOps, const char *szUnder, SPACE_INFO *pSpace,
                            void *pConf, QLIBSZHASH **ppHash, char *szDev, int cbDev) {
    if (pOps == nullptr || szUnder == nullptr || pSpace == nullptr || ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A layer this system does not support is no failure: the hash and szDev stay as they were, so
    // the caller must not read a device name out of a 0 alone.
    if (pOps->fnLayerIsSupport == nullptr || pOps->fnLayerIsSupport() != 1) return 0;
    void *handle = nullptr;
    // A configuration from the caller stays the caller's: handle remains NULL then, and the free
    // at the end is skipped.
    void *conf = pConf != nullptr ? pConf : ConfFind(*pOps, pSpace, &handle);
    auto allows = [&](int action) {
        const VSPACE_LAYER_CANDO ask = {static_cast<int>(pSpace->type), conf, action, 0};
        return pOps->fnLayerCanDo != nullptr && pOps->fnLayerCanDo(&ask) == 1;
    };
    int ret = -1;
    // Loading is asked first, so an existing layer is taken up again before a new one is
    // considered. When neither is allowed the result is -1, without a log line.
    if (allows(2)) {
        ret = VSpaceLayerLoad(pOps->type, pSpace, szUnder, conf, ppHash, szDev, cbDev);
        if (ret != 0)
            QLIBC_LOG(LOG_ERR, "Failed to load virtual space of space [%s]", pSpace->szPath);
    } else if (allows(0)) {
        ret = VSpaceLayerCreate(pOps->type, szUnder, pSpace, conf, ppHash, szDev, cbDev);
        if (ret != 0)
            QLIBC_LOG(LOG_ERR, "Failed to create layer [%s] on device [%s] of space [%s], ret=%d",
                      pOps->name, szUnder, pSpace->szPath, ret);
    }
    if (pOps->fnLayerConfFree != nullptr && handle != nullptr) pOps->fnLayerConfFree(handle);
    return ret;
}

// Unloads the layers above the target, top first, and names the device to work on. With A, B and C
// present and B the target, C is unloaded; mode 1 then gives A's device and mode 2 gives B's own.
// Mode 2 falls back to the device under the target when the target is absent, and the space's path
// is the last resort.
int VSpaceLayerUnloadAbove(const char *szKey, const char *szSpacePath, int type,
                           QLIBSZHASH **ppHash, int mode, char *szDev, int cbDev) {
    if (szSpacePath == nullptr || ppHash == nullptr || *ppHash == nullptr ||
        (mode != 1 && mode != 2)) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const VSPACE_LAYER_OPS *target = VSpaceImplGet(type);
    if (target == nullptr) return QLIBC_FAIL(drav::storage::kErrNoImpl);
    SPACE_INFO space = SpaceOfEntry(szSpacePath, *ppHash);
    // The entry keeps naming the layers unloaded here: they are loaded again above
    // whatever takes the target's place.
    for (const VSPACE_LAYER_OPS *row = Last(); row != target; --row) {
        const char *dev = Present(*ppHash, row->name);
        if (dev == nullptr) continue;
        // The row's function is called directly, because VSpaceLayerUnload would remove the layer
        // from the hash, and VSpaceLayerReloadAbove finds what to load by those names.
        const VSPACE_LAYER_PARAM req = {dev, &space, nullptr};
        const int ret =
            row->fnLayerUnLoad != nullptr ? row->fnLayerUnLoad(&req) : DRAV_VSPACE_NOT_IMPLEMENTED;
        // Layers higher up that are already unloaded stay so, and szDev is not written.
        if (ret < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to unload layer [%s] on [%s/%s]", row->name,
                      szKey != nullptr ? szKey : "", szSpacePath);
            return -1;
        }
    }
    const char *own = mode == 2 ? Present(*ppHash, target->name) : nullptr;
    const char *under = Under(target, *ppHash);
    return Give(own != nullptr ? own : under != nullptr ? under : szSpacePath, szDev, cbDev);
}

// The counterpart of VSpaceLayerUnloadAbove: loads the recorded layers above the type again,
// bottom first, starting on szBase. With C and D recorded above B, C goes on szBase and D on the
// device C came up as. Each load records the new device in the hash. Without layers above, the
// result is szBase itself.
int VSpaceLayerReloadAbove(int type, const char *szBase, const char *szKey, SPACE_INFO *pSpace,
                           QLIBSZHASH **ppHash, char *szDev, int cbDev) {
    (void)szKey;
    if (szBase == nullptr || pSpace == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const VSPACE_LAYER_OPS *from = VSpaceImplGet(type);
    if (from == nullptr) return QLIBC_FAIL(drav::storage::kErrNoImpl);
    std::string top = szBase;
    for (const VSPACE_LAYER_OPS *row = from + 1; row->type != 0; ++row) {
        if (Present(*ppHash, row->name) == nullptr) continue;
        void *handle = nullptr;
        void *conf = ConfFind(*row, pSpace, &handle);
        // Only logged: the load is still tried with a NULL configuration, and its result decides.
        if (conf == nullptr)
            QLIBC_LOG(LOG_ERR, "Failed to find config of [%s] on space [%s]", row->name,
                      pSpace->szPath);
        char dev[DRAV_VSPACE_DEV_SIZE] = "";
        const int ret =
            VSpaceLayerLoad(row->type, pSpace, top.c_str(), conf, ppHash, dev, sizeof(dev));
        // Freed before the result is tested, so a failed load releases the configuration too.
        if (row->fnLayerConfFree != nullptr && handle != nullptr) row->fnLayerConfFree(handle);
        if (ret != 0) return -1;
        top = dev;
    }
    return Give(top.c_str(), szDev, cbDev);
}

// Takes the whole stack down from the top, removing each layer from the hash. *pMask gathers the
// types unloaded, also up to a failure, and szDev then names the layer that would not go. On
// success szDev is the space's own device.
int VSpaceLayerUnloadAll(const char *szSpacePath, QLIBSZHASH **ppHash, char *szDev, int cbDev,
                         int *pMask) {
    if (szSpacePath == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (pMask != nullptr) *pMask = 0;
    SPACE_INFO space = SpaceOfEntry(szSpacePath, *ppHash);
    for (const VSPACE_LAYER_OPS *row = Last(); row >= kOps; --row) {
        const char *present = Present(*ppHash, row->name);
        if (present == nullptr) continue;
        // Copied because the unload removes this key from the hash, while the name is still needed
        // for the failure case.
        const std::string dev = present;
        if (VSpaceLayerUnload(row->type, dev.c_str(), &space, ppHash, nullptr, 0) != 0) {
            Give(dev.c_str(), szDev, cbDev);
            return -1;
        }
        if (pMask != nullptr) *pMask |= row->type;
    }
    const char *top = Top(*ppHash);
    return Give(top != nullptr ? top : szSpacePath, szDev, cbDev);
}

// Goes through the layers chosen by the mask from the bottom up, so each comes after those beneath
// it. A chosen layer that is not present is logged and passed over; a failure ends the walk. szDev
// gets the device of the last layer handled, or an empty name when there was none.
int VSpaceLayerResizeAll(SPACE_INFO *pSpace, int mask, const QLIBSZHASH *pHash, char *szDev,
                         int cbDev) {
    if (pSpace == nullptr || pHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    std::string last;
    for (const VSPACE_LAYER_OPS *row = kOps; row->type != 0; ++row) {
        if ((mask & row->type) == 0) continue;
        const char *dev = Present(pHash, row->name);
        if (dev == nullptr) {
            QLIBC_LOG(LOG_ERR, "vspace [%s] is not alive in space [%s]", row->name, pSpace->szPath);
            continue;
        }
        const char *under = Under(row, pHash);
        const VSPACE_LAYER_PARAM req = {pSpace, under, nullptr};
        const int ret =
            row->fnLayerResize != nullptr ? row->fnLayerResize(&req) : DRAV_VSPACE_NOT_IMPLEMENTED;
        if (ret < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to resize [%s] of space [%s]", dev, pSpace->szPath);
            return -1;
        }
        last = dev;
    }
    return Give(last.c_str(), szDev, cbDev);
}

// Tells each chosen layer of a change. Failures are logged and the walk goes on, so the result is
// 0 in every case and callers learn of a failure only from the log.
int VSpaceLayerChangeAll(SPACE_INFO *pSpace, int flags, const char *szNewReference,
                         const char *szKey, const char *szNewRaidUUID, int mask) {
    const VSPACE_LAYER_CHANGE change = {flags, pSpace, szKey, szNewRaidUUID, szNewReference};
    for (const VSPACE_LAYER_OPS *row = kOps; row->type != 0; ++row) {
        if ((mask & row->type) == 0 || row->fnLayerChange == nullptr) continue;
        const int ret = row->fnLayerChange(&change);
        if (ret < 0 && ret != DRAV_VSPACE_NOT_IMPLEMENTED)
            QLIBC_LOG(LOG_ERR, "Failed to change on vspace [%s] of space [%s]", row->name,
                      pSpace != nullptr ? pSpace->szPath : "");
    }
    return 0;
}

int VSpaceLayerSpaceFill(const QLIBSZHASH *pHash, SPACE_INFO *pSpace) {
    if (pHash == nullptr || pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The last present row wins, which is the top of the stack. Both fields are written even when
    // no layer is found, so names from an earlier state do not linger.
    const char *layer = nullptr;
    for (const VSPACE_LAYER_OPS *row = kOps; row->type != 0; ++row)
        if (const char *dev = Present(pHash, row->name)) layer = dev;
    const char *org = Present(pHash, "SNAPSHOT_ORG");
    qlibc::CopyCut(pSpace->szVSpaceDev, layer != nullptr ? layer : "");
    qlibc::CopyCut(pSpace->szSnapOrgDev, org != nullptr ? org : "");
    return 0;
}

// Writes the entry to the status file first, then brings the space's record in line and hands out
// the top device. A failure after the write, such as a buffer too small, does not take the written
// entry back.
int VSpaceLayerEntryCommit(const char *szKey, const QLIBSZHASH *pHash, SPACE_INFO *pSpace,
                           char *szDev, int cbDev) {
    if (szKey == nullptr || pHash == nullptr || pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (DRAVVirtualSpaceLayerSet(szKey, pHash) != 0) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    if (VSpaceLayerSpaceFill(pHash, pSpace) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to fill virtual space [%s]", pSpace->szPath);
        return -1;
    }
    const char *top = Top(pHash);
    // Happens only for an entry with neither a present layer nor a "SPACE" item.
    if (top == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to get mount path of space [%s]", pSpace->szPath);
        return QLIBC_FAIL(drav::storage::kErrNoEntry);
    }
    return Give(top, szDev, cbDev);
}
