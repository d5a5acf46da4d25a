/*
 * Creates, loads, unloads and deletes an SSD cache over a space's device, calling flashcache
 * functions that are looked up by name through Library. Create and Load first match the configured
 * cache UUID to an SSD-cache space, then build or load the cached device and hand its name back in
 * szDev. The library also stores a configuration for the cache, which Create, Load, Change and
 * Delete keep in step with the devices. The entry points share no state in this code: what they
 * need arrives in the parameter structs, whose first, second and third pointers mean different
 * things from one operation to the next.
 */
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/qlibc.h"
#include "drav/storage_owners.h"
#include "drav_disk.h"
#include "drav_raid.h"
#include "storage/vspace/flashcache_lib.h"
#include "storage/vspace/vspace_layer_ops.h"

using namespace drav::vspace;
using drav::flashcache::Key;
using drav::flashcache::Library;

namespace {

using Conf = DRAV_FLASHCACHE_CONF;

// The SSD-cache space whose UUID the configuration names: found into *pSpace.
int SsdSpaceOf(const Conf &conf, drav::SpaceInfoListPtr *pList, SPACE_INFO **pSpace) {
    // On success *pSpace points into the list that *pList owns, so the caller must keep pList
    // alive for as long as it uses the space.
    SPACE_INFO *list = nullptr;
    if (DRAVSpaceInfoEnumByType(DRAV_SPACE_TYPE_SSD_CACHE, &list) < 0 || list == nullptr) {
        QLIBC_ERR(QLIBC_E_SYSCALL);
        QLIBC_LOG(LOG_ERR, "No SSD Cache found, " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Ownership moves before the search, so the list is released even when no UUID matches.
    pList->reset(list);
    for (SPACE_INFO *s = list; s != nullptr; s = s->pNext) {
        qlibc::MallocPtr<char> uuid(DRAVSpaceUUIDGet(s));
        if (uuid != nullptr && strcmp(uuid.get(), conf.szCacheSpaceUUID) == 0) {
            *pSpace = s;
            return 0;
        }
    }
    QLIBC_ERR(QLIBC_E_SYSCALL);
    QLIBC_LOG(LOG_ERR, "No SSD Cache space found, UUID: %s" QLIBC_ERR_STATE_FMT,
              conf.szCacheSpaceUUID, QLIBC_ERR_STATE_ARGS);
    return -1;
}

// A failed query gives 0, which then wins the minimum in CacheKiB and so means that no cache can
// be made. The division drops any part of a KiB.
uint64_t KiBOf(const char *szDev) {
    uint64_t bytes = 0;
    if (DRAVSpaceDeviceSizeGet(szDev, &bytes) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get size of [%s] " QLIBC_ERR_STATE_FMT, szDev,
                  QLIBC_ERR_STATE_ARGS);
        return 0;
    }
    return bytes / 1024;
}

// The cache size in KiB: the smallest of the model's cap, the cached device,
// the SSD space and what memory allows; 0 when no cache fits.
uint64_t CacheKiB(const char *szDev, const char *szSsdDev) {
    uint64_t size = KiBOf(szDev);
    size = std::min(size, KiBOf(szSsdDev));
    char cap[32] = "";
    // The cap is in GiB, and shifting by 20 turns it into KiB: 512 becomes 536870912. Without the
    // key the devices alone set the bound, while a value that doesn't start with a number reads as
    // 0 and rules the cache out.
    if (QLIBCFileGetKeyValue("/etc.defaults/dravinfo.conf", "max_cache_gb", cap, sizeof(cap), 0) >
        0)
        size = std::min<uint64_t>(size, strtoull(cap, nullptr, 10) << 20);
    uint64_t allowed = 0;
    int fits = 0;
    // A failed evaluation is only logged and leaves the size as bounded so far. A successful one
    // either forbids the cache through fits or gives a limit in bytes, hence the division by 1024.
    if (DRAVSpaceSSDCacheSizeEvaluate(&allowed, &fits) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to evaluate cache size");
    else if (fits == 0)
        size = 0;
    else
        size = std::min(size, allowed / 1024);
    return size;
}

// Creates a cache of the largest permitted size and has the library write the new device's name to
// szOut, which must hold DRAV_VSPACE_DEV_SIZE bytes. Any non-negative answer from the library
// becomes 0, so callers can compare with 0.
int Make(Library &lib, const Conf &conf, const char *szSsdDev, const char *szDev, char *szOut) {
    auto create = lib.Get<DRAVFlashCacheCreateFn>("DRAVFlashCacheCreate");
    if (create == nullptr) return -1;
    const uint64_t kib = CacheKiB(szDev, szSsdDev);
    if (kib == 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get max cache size");
        return -1;
    }
    DRAV_FLASHCACHE_CREATE req = {szSsdDev, szDev, 0, kib, {}};
    memcpy(req.identity, conf.identity, sizeof(req.identity));
    return create(&req, szOut, DRAV_VSPACE_DEV_SIZE) < 0 ? -1 : 0;
}

// The "%u-%u" locations of the array's members joined by ",".
bool Locations(const RAID_INFO &raid, std::string *pOut) {
    // One member that can't be resolved fails the whole list, so a caller must not use *pOut after
    // false: it may hold only the members before that one.
    pOut->clear();
    for (const RAID_DISK *d = raid.disks; d != nullptr; d = d->next) {
        char disk[128] = "";
        // The array lists partitions, but the location is looked up for the whole disk, so the
        // partition number goes first.
        if (DRAVDiskPartitionNumRemove(d->path, disk, sizeof(disk)) < 0) {
            QLIBC_LOG(LOG_ERR, "Fail to remove partition number of [%s]. " QLIBC_ERR_STATE_FMT,
                      d->path, QLIBC_ERR_STATE_ARGS);
            return false;
        }
        DISK_ID id = {};
        if (DRAVDiskPathParse(disk, &id) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get disk info. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return false;
        }
        int cnrIdx = 0, shift = 0;
        if (DRAVDiskGetCnrIdxShift(&id, disk, &cnrIdx, &shift) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get the disk location. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return false;
        }
        char loc[32];
        // Index 0 with slot 3 gives "0-3", and a second member in slot 4 makes the list "0-3,0-4".
        // Two 32-bit numbers, the dash and the terminator need at most 22 bytes.
        snprintf(loc, sizeof(loc), "%u-%u", static_cast<unsigned>(cnrIdx),
                 static_cast<unsigned>(id.slot));
        if (!pOut->empty()) *pOut += ',';
        *pOut += loc;
    }
    return true;
}

// The SSD-cache space that serves the space learns the space's new UUID; its
// failures leave the change to go on.
void CacheSpaceUuidSet(SPACE_INFO *pSpace, const char *szUuid) {
    // The SSD space is found through the path and the reference that the served space has now, so
    // pSpace must still carry its current values here.
    const SPACE_SSD_CACHE_REQ req = {pSpace->szPath, pSpace->szReference, nullptr};
    SPACE_INFO *found = nullptr;
    if (DRAVSpaceSSDCacheInfoGet(&req, &found) != 0 || found == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to get SSD Space by space path [%s]", pSpace->szPath);
        return;
    }
    drav::SpaceInfoListPtr ssd(found);
    drav::SpaceBlockPtr block(DRAVSpaceBlockAlloc());
    if (block == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc SSD dravblock for space path [%s]", pSpace->szPath);
        return;
    }
    // Success is 1 here but 0 for DRAVSpaceBlockSet below. The block is read first so that writing
    // it back changes the cache UUID and keeps its other fields.
    if (DRAVSpaceBlockGet(ssd.get(), block.get()) != 1) {
        QLIBC_LOG(LOG_ERR, "failed to get SSD dravblock of SSD space path [%s]", ssd->szPath);
        return;
    }
    qlibc::CopyCut(block->szCacheUuid, szUuid);
    if (DRAVSpaceBlockSet(ssd.get(), block.get()) != 0)
        QLIBC_LOG(LOG_ERR, "failed to set SSD dravblock of SSD space path [%s]", ssd->szPath);
}

}  // namespace

// The caller releases the returned list with FlashCache_ConfFree. Null can mean a failure or that
// the library succeeded without supplying a list.
void *FlashCache_ConfGet(void) {
    Library lib;
    auto get = lib.Get<DRAVFlashCacheConfigGetFn>("DRAVFlashCacheConfigGet");
    Conf *list = nullptr;
    if (get == nullptr || get(0, &list) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get cache config");
        return nullptr;
    }
    return list;
}

void FlashCache_ConfFree(void *pHandle) {
    if (pHandle == nullptr) return;
    Library lib;
    if (auto fr = lib.Get<DRAVFlashCacheConfigFreeFn>("DRAVFlashCacheConfigFree"))
        fr(static_cast<Conf *>(pHandle));
}

// Looks for the configuration whose reference equals that of the space in first, within the list
// given in second. The answer is 1 or 0, so an error looks the same as no match, and *ppConf is
// written only on a match.
int FlashCache_ConfSearch(const VSPACE_LAYER_PARAM *pParam, void **ppConf) {
    if (pParam == nullptr || pParam->first == nullptr || ppConf == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    }
    Library lib;
    auto search = lib.Get<DRAVFlashCacheConfSearchFn>("DRAVFlashCacheConfSearch");
    if (search == nullptr) return 0;
    const DRAV_FLASHCACHE_KEY key =
        Key(DRAV_FLASHCACHE_BY_REFERENCE, nullptr, Space(pParam->first)->szReference);
    Conf *found = nullptr;
    // The cast is there because the library takes the list as non-const while the parameter struct
    // holds const pointers.
    if (search(&key, static_cast<Conf *>(const_cast<void *>(pParam->second)), &found) != 1)
        return 0;
    *ppConf = found;
    return 1;
}

// Here first is the device path to be cached and third the wanted configuration; second must be
// set although it isn't read.
int FlashCache_Create(const VSPACE_LAYER_PARAM *pParam, char *szDev) {
    if (pParam == nullptr || pParam->first == nullptr || pParam->second == nullptr ||
        szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Cleared up front so that the path without a configuration returns 0 with an empty name,
    // which tells the caller that no device was added.
    szDev[0] = '\0';
    if (pParam->third == nullptr) {
        // Nothing asked for a cache: the layer stays empty.
        QLIBC_LOG(LOG_DEBUG, "No config, skip FlashCache_Create");
        return 0;
    }
    const Conf &conf = *static_cast<const Conf *>(pParam->third);
    drav::SpaceInfoListPtr list;
    SPACE_INFO *ssd = nullptr;
    if (SsdSpaceOf(conf, &list, &ssd) != 0) return -1;
    Library lib;
    auto set = lib.Get<DRAVFlashCacheConfigSetFn>("DRAVFlashCacheConfigSet");
    // The order matters: the setter is looked up before anything is built, and the configuration
    // is stored only after the cache device exists.
    if (set == nullptr || Make(lib, conf, ssd->szPath, Text(pParam->first), szDev) != 0 ||
        set(&conf) < 0) {
        // Make may have filled the name before the store failed, so it is cleared again and a
        // failure doesn't hand out a device.
        szDev[0] = '\0';
        return -1;
    }
    return 0;
}

// Brings the cache back over the device in first, using the configuration in third. The stored
// usable flag and disk list are refreshed from the SSD array before any loading, so they are up to
// date even when the load is then refused.
int FlashCache_Load(const VSPACE_LAYER_PARAM *pParam, char *szDev) {
    if (pParam == nullptr || pParam->first == nullptr || pParam->third == nullptr ||
        szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Works on a copy because the caller's configuration is const; the changes reach the library
    // through the setter and not the caller.
    Conf conf = *static_cast<const Conf *>(pParam->third);
    drav::SpaceInfoListPtr list;
    SPACE_INFO *ssd = nullptr;
    if (SsdSpaceOf(conf, &list, &ssd) != 0) return -1;
    RAID_INFO *found = nullptr;
    if (DRAVRaidInfoGet(ssd->szPath, &found) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to find RAID info of [%s]. " QLIBC_ERR_STATE_FMT, ssd->szPath,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    drav::RaidInfoPtr raid(found);
    if (raid == nullptr) {
        QLIBC_LOG(LOG_ERR, "RAID info of [%s] not found", ssd->szPath);
        return -1;
    }
    // A crashed array doesn't return at once: the flag must first be stored as 0, and only then
    // does the load stop.
    const bool crashed = raid->status == DRAV_RAID_STATUS_CRASHED;
    conf.fUsable = crashed ? 0 : 1;
    std::string disks;
    // Member locations are rebuilt from the array as it is now, replacing whatever list was
    // stored.
    if (!Locations(*raid, &disks)) return -1;
    // A list that doesn't fit is an error and not a shortened list, which would name the wrong set
    // of disks.
    if (!qlibc::CopyWhole(conf.szDiskList, disks)) {
        QLIBC_ERR(QLIBC_E_BUFFER);
        QLIBC_LOG(LOG_ERR, "Fail to join new disk list. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    Library lib;
    auto set = lib.Get<DRAVFlashCacheConfigSetFn>("DRAVFlashCacheConfigSet");
    if (set == nullptr || set(&conf) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to set cache config of [%s]", conf.szCacheName);
        return -1;
    }
    if (crashed) {
        QLIBC_LOG(LOG_ERR, "SSD cache crashed, skip loading");
        return -1;
    }
    // A configuration whose cache doesn't exist yet is built from scratch with a newly computed
    // size; otherwise the existing cache is loaded by its name.
    if (conf.fExists == 0) return Make(lib, conf, ssd->szPath, Text(pParam->first), szDev);
    auto load = lib.Get<DRAVFlashCacheLoadFn>("DRAVFlashCacheLoad");
    if (load == nullptr ||
        load(conf.szCacheName, Text(pParam->first), szDev, DRAV_VSPACE_DEV_SIZE) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to load SSD cache");
        return -1;
    }
    return 0;
}

// Takes the cache off the device named in first. The stored configuration is not touched, unlike
// in FlashCache_Delete.
int FlashCache_UnLoad(const VSPACE_LAYER_PARAM *pParam) {
    if (pParam == nullptr || pParam->first == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    Library lib;
    auto unload = lib.Get<DRAVFlashCacheUnloadFn>("DRAVFlashCacheUnload");
    if (unload == nullptr) return -1;
    if (unload(Text(pParam->first)) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to unload flashcache %s " QLIBC_ERR_STATE_FMT,
                  Text(pParam->first), QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

// Removes the cache for good. Here first is the cached device, second the space whose reference
// finds the configuration, and third a text passed on to the sysctl call. The steps run in a fixed
// order and the first failure ends them; steps already done are not rolled back.
int FlashCache_Delete(const VSPACE_LAYER_PARAM *pParam) {
    if (pParam == nullptr || pParam->first == nullptr || pParam->second == nullptr ||
        pParam->third == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const char *dev = Text(pParam->first);
    Library lib;
    auto statGet = lib.Get<DRAVFlashCacheStatGetFn>("DRAVFlashCacheStatGet");
    auto statFree = lib.Get<DRAVFlashCacheStatFreeFn>("DRAVFlashCacheStatFree");
    auto sysctls = lib.Get<DRAVFlashCacheDoSysctlsFn>("DRAVFlashCacheDoSysctls");
    auto unload = lib.Get<DRAVFlashCacheUnloadFn>("DRAVFlashCacheUnload");
    auto destroy = lib.Get<DRAVFlashCacheDestroyFn>("DRAVFlashCacheDestroy");
    auto confDelete = lib.Get<DRAVFlashCacheConfigDeleteFn>("DRAVFlashCacheConfigDelete");
    // All six functions are resolved before the first step, so a missing one can't stop the
    // removal halfway.
    if (statGet == nullptr || statFree == nullptr || sysctls == nullptr || unload == nullptr ||
        destroy == nullptr || confDelete == nullptr)
        return -1;
    DRAV_FLASHCACHE_STAT *stat = nullptr;
    // The status goes back to the library on every way out.
    auto steps = [&]() {
        const DRAV_FLASHCACHE_KEY byDev = Key(DRAV_FLASHCACHE_BY_DEVICE, dev);
        const int ret = statGet(&byDev, &stat, 0, 0);
        // Both 0, for no such cache, and a negative error end here, since the later steps need the
        // cache name and SSD device from the status.
        if (ret < 1 || stat == nullptr) {
            QLIBC_LOG(LOG_ERR,
                      "failed to get statistic of flashcache [%s], ret=%d " QLIBC_ERR_STATE_FMT,
                      dev, ret, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // Only mode 1 takes the extra sysctl and destroy steps; in other modes the unload is
        // followed directly by the removal of the SSD space.
        const bool writeBack = stat->mode == 1;
        // This has to come before the unload, as it sets how the cache behaves when it is removed.
        if (writeBack && sysctls(4, 0, stat->szCacheName, Text(pParam->third)) < 0) {
            QLIBC_LOG(LOG_ERR, "failed to set fast_remove to 0 of cache [%s]. " QLIBC_ERR_STATE_FMT,
                      stat->szCacheName, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (unload(dev) < 0) {
            QLIBC_LOG(LOG_ERR, "failed to unload cache [%s]. " QLIBC_ERR_STATE_FMT,
                      stat->szCacheName, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // The name comes from the status read before the unload, so it can still be used now that
        // the device is gone.
        if (writeBack && destroy(stat->szCacheName) < 0) {
            QLIBC_LOG(LOG_ERR, "failed to destory cache [%s]. " QLIBC_ERR_STATE_FMT,
                      stat->szCacheName, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (DRAVSpaceSSDCacheDelete(stat->szSSDDev) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to delete SSD cache space. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // The configuration goes last, so a failure in an earlier step leaves it stored.
        const SPACE_INFO *space = Space(pParam->second);
        const DRAV_FLASHCACHE_KEY byRef =
            Key(DRAV_FLASHCACHE_BY_REFERENCE, nullptr, space->szReference);
        if (confDelete(&byRef) < 0) {
            QLIBC_LOG(LOG_ERR, "failed to remove cache config of %s", space->szReference);
            return -1;
        }
        return 0;
    };
    const int ret = steps();
    statFree(&stat);
    return ret;
}

// Reports a live cache as 0 with *pAlive set to 1. In the other cases it returns -1 and leaves
// *pAlive as it was, so the caller should set it beforehand.
int FlashCache_Status(const VSPACE_LAYER_PARAM *pParam, int *pAlive) {
    if (pParam == nullptr || pParam->first == nullptr || pAlive == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    Library lib;
    auto statGet = lib.Get<DRAVFlashCacheStatGetFn>("DRAVFlashCacheStatGet");
    auto statFree = lib.Get<DRAVFlashCacheStatFreeFn>("DRAVFlashCacheStatFree");
    if (statGet == nullptr || statFree == nullptr) return -1;
    const DRAV_FLASHCACHE_KEY key = Key(DRAV_FLASHCACHE_BY_DEVICE, Text(pParam->first));
    DRAV_FLASHCACHE_STAT *stat = nullptr;
    const int ret = statGet(&key, &stat, 0, 0);
    // Only the return value of the query matters here, so the status can be released before that
    // value is examined.
    statFree(&stat);
    if (ret > 0) {
        *pAlive = 1;
        return 0;
    }
    // The space in second is optional and serves only the log message.
    const char *space = pParam->second != nullptr ? Space(pParam->second)->szPath : "";
    if (ret == 0)
        QLIBC_LOG(LOG_ERR, "no flashcache found for space [%s]", space);
    else
        QLIBC_LOG(LOG_ERR, "failed to get statistic of flashcache %s", Text(pParam->first));
    return -1;
}

// Updates the stored configuration after the space's reference, its RAID UUID or both have
// changed. Other changes return 0 at once, and the new values are checked before anything is read
// or written.
int FlashCache_Change(const VSPACE_LAYER_CHANGE *pChange) {
    if (pChange == nullptr || pChange->pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const bool byRef = (pChange->flags & DRAV_VSPACE_CHANGE_REFERENCE) != 0;
    const bool byUuid = (pChange->flags & DRAV_VSPACE_CHANGE_RAID_UUID) != 0;
    if (!byRef && !byUuid) return 0;
    if (byRef && pChange->szNewReference == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters, please provide szNewReferencePath");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (byUuid && (pChange->szKey == nullptr || pChange->szNewRaidUUID == nullptr)) {
        QLIBC_LOG(LOG_ERR, "bad parameters, please provide RAID UUID (old: %s, new: %s)",
                  pChange->szKey != nullptr ? pChange->szKey : "(null)",
                  pChange->szNewRaidUUID != nullptr ? pChange->szNewRaidUUID : "(null)");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    void *handle = FlashCache_ConfGet();
    if (handle == nullptr) return -1;
    // Holds the list until return, because conf below refers to what the search found in it.
    qlibc::Owner<void, FlashCache_ConfFree> owned(handle);
    void *found = nullptr;
    // The search goes by the reference still in pSpace, so pSpace must carry the old reference
    // when this is called.
    const VSPACE_LAYER_PARAM req = {pChange->pSpace, handle, nullptr};
    if (FlashCache_ConfSearch(&req, &found) != 1) return -1;
    Conf &conf = *static_cast<Conf *>(found);
    if (byRef) qlibc::CopyCut(conf.szReference, pChange->szNewReference);
    // A failure to tell the SSD space is only logged, and the configuration still gets the new
    // UUID.
    if (byUuid) {
        CacheSpaceUuidSet(pChange->pSpace, pChange->szNewRaidUUID);
        qlibc::CopyCut(conf.szSpaceUUID, pChange->szNewRaidUUID);
    }
    Library lib;
    auto set = lib.Get<DRAVFlashCacheConfigSetFn>("DRAVFlashCacheConfigSet");
    if (set == nullptr || set(&conf) < 0) return -1;
    // The entry under the old UUID in szKey is removed only after the new one is stored. In a
    // change from A to B, a failed store leaves A in place, and a failed removal is logged while
    // the change still returns 0.
    if (byUuid) {
        auto confDelete = lib.Get<DRAVFlashCacheConfigDeleteFn>("DRAVFlashCacheConfigDelete");
        const DRAV_FLASHCACHE_KEY old = Key(DRAV_FLASHCACHE_BY_SPACE_UUID, pChange->szKey);
        if (confDelete == nullptr || confDelete(&old) < 0)
            QLIBC_LOG(LOG_ERR, "failed to remove cache config by space UUID [%s]", pChange->szKey);
    }
    return 0;
}

int FlashCache_Init(int) {
    return 0;
}
// Answers 1 whatever the parameters, which are not read.
int FlashCache_Extra(const VSPACE_LAYER_PARAM *) {
    return 1;
}
int FlashCache_IsSupport(void) {
    // Comparing with 1 turns any other answer, a negative error included, into 0.
    return QLIBCINFODefaultIsYes("support_ssd_cache") == 1;
}

// Answers 1 or 0. Volumes and iSCSI LUNs are the only space types accepted, and that test comes
// before the create flag, so creating another type is refused too.
int FlashCache_CanDo(const VSPACE_LAYER_CANDO *pCanDo) {
    if (pCanDo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    }
    if (pCanDo->spaceType != DRAV_SPACE_TYPE_VOLUME &&
        pCanDo->spaceType != DRAV_SPACE_TYPE_ISCSI_LUN)
        return 0;
    if (pCanDo->fCreate == 1) return 1;
    // These three actions need an existing configuration. With fCreate at 0, action 2 without one
    // gives 0, while action 1 gives 1 either way.
    if (pCanDo->action == 0 || pCanDo->action == 2 || pCanDo->action == 4)
        return pCanDo->pConf != nullptr;
    return 1;
}
