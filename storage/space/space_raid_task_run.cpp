/*
 * Carries out the RAID side of expanding a space. SpaceRaidTaskRun has a list of actions decided
 * from the partition plan and walks it twice: repairs and migrations come first and are waited
 * for, then arrays are created or grown. Both walks gather the paths of the arrays they changed in
 * one list, which goes out with each stage's notification and is emptied in between. A failure up
 * to the map file dump ends the run with -1, while the outcome of the last wait does not alter the
 * result.
 */
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "storage/space/space_internal.h"

namespace {

using drav::space::ActionPtr;

constexpr int kStageRebuilding = 4;  // repairs and migrations done
constexpr int kStageExpanding = 5;   // new arrays and expansions done

// The array states a rebuild may end in for the space's redundancy.
int AcceptedStates(uint32_t redundancy) {
    // With one redundant disk a degraded array has no protection left, so only the normal state
    // will do. With two, an array short of one disk can still lose another, and degraded is
    // accepted as well.
    if (redundancy == 1) return DRAV_RAID_STATUS_NORMAL;
    if (redundancy == 2) return DRAV_RAID_STATUS_NORMAL | DRAV_RAID_STATUS_DEGRADED;
    QLIBC_LOG(LOG_ERR, "redundant disk count (%d) should be 1 or 2", static_cast<int>(redundancy));
    return 0;
}

// Remapping switched on for the arrays a run made, switched off again on
// every way out of the run.
class RemapGuard {
  public:
    RemapGuard() = default;
    // A copy would switch the same arrays off a second time, and at its own end, which could come
    // while the run still needs the remapping.
    RemapGuard(const RemapGuard &) = delete;
    RemapGuard &operator=(const RemapGuard &) = delete;
    ~RemapGuard() {
        for (const std::string &md : on_) {
            QLIBC_LOG(LOG_ERR, "close bad sector of RAID: %s", md.c_str());
            (void)DRAVRaidBadSectorRemap(md.c_str(), 0);
        }
    }
    void SwitchOn(const char *szMdPath) {
        QLIBC_LOG(LOG_ERR, "open bad sector of RAID: %s", szMdPath);
        // Only an array whose switch succeeded is recorded, so the destructor leaves the others
        // alone.
        if (DRAVRaidBadSectorRemap(szMdPath, 1) == 0) on_.emplace_back(szMdPath);
    }

  private:
    std::vector<std::string> on_;
};

// What both passes share: the request, the array paths of the current stage and the remapping
// guard. The request is held by reference and must outlive the run. Since the guard is a member,
// each return from SpaceRaidTaskRun after the run is built also ends the remapping.
struct Run {
    const SPACE_TASK_REQ &req;
    qlibc::SzListPtr mdPaths;
    RemapGuard remap;

    bool Push(const char *szMdPath) {
        return QLIBCSzListPush(qlibc::InOut(mdPaths), szMdPath) >= 0;
    }
};

// The record is fetched only to learn whether the array can be read; 1 is the call's success
// value. The owner takes the pointer before the result is looked at, so it is released on both
// returns.
bool ArrayRunning(const char *szMdPath) {
    RAID_INFO *raw = nullptr;
    const int rc = DRAVRaidInfoGet(szMdPath, &raw);
    drav::RaidInfoPtr info(raw);
    if (rc == 1) return true;
    QLIBC_LOG(LOG_ERR, "Failed to get RAID info of '%s'", szMdPath);
    return false;
}

// The action's partitions added to its array, whose slots grow by as many.
bool AddAndGrow(const Run &run, const SPACE_RAID_ACTION &a) {
    if (a.pPartitions == nullptr || a.pPartitions->nItem < 1) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return false;
    }
    if (!ArrayRunning(a.szMdPath)) return false;
    // The partitions join before the count changes, so that the new slots have members to fill
    // them. For a three-disk array and two partitions, both are added first and the change of 2
    // then makes five slots.
    if (DRAVSpaceRaidAddDisk(&run.req, &a, a.pPartitions) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to add disk into RAID: %s", a.szMdPath);
        return false;
    }
    if (DRAVRaidDevCountChange(a.szMdPath, a.pPartitions->nItem) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to change disk count (%d) of RAID [%s]", a.pPartitions->nItem,
                  a.szMdPath);
        return false;
    }
    return true;
}

// Hands the array's record, its first listed member and the new partition to the RAID 1 to RAID 5
// migration. The request only borrows pointers into the record, so its owner has to live until
// that call returns.
bool MigrateToRaid5(const Run &run, const SPACE_RAID_ACTION &a, const char *szPart) {
    RAID_INFO *raw = nullptr;
    const int rc = DRAVRaidInfoGet(a.szMdPath, &raw);
    drav::RaidInfoPtr info(raw);
    // A record without members cannot supply the first member, whose data the migration keeps.
    if (rc != 1 || info->disks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to get RAID info of '%s'", a.szMdPath);
        return false;
    }
    const SPACE_MIGRATE_REQ migrate = {run.req.pSpace, info.get(), info->disks->path, szPart,
                                       run.req.fnNotify};
    if (DRAVSpaceMigrateRaid1To5(&migrate) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to migrate '%s' from RAID 1 to RAID 5", a.szMdPath);
        return false;
    }
    return true;
}

// Repairs and migrations.
int FirstPass(Run *pRun, const SPACE_RAID_ACTION *pList) {
    for (const SPACE_RAID_ACTION *a = pList; a != nullptr; a = a->pNext) {
        switch (a->action) {
            case DRAV_SPACE_ACTION_TO_RAID1:
                if (!AddAndGrow(*pRun, *a)) {
                    QLIBC_LOG(LOG_ERR, "Failed to migrate Basic to RAID 1: [%s]", a->szMdPath);
                    return -1;
                }
                break;
            case DRAV_SPACE_ACTION_TO_RAID5: {
                // The migration takes a single new partition, so only the first of the list is
                // used; a missing or empty list leaves null and fails below.
                const char *part = a->pPartitions != nullptr && a->pPartitions->nItem > 0
                                       ? QLIBCSzListGet(a->pPartitions, 0)
                                       : nullptr;
                if (part == nullptr) QLIBC_LOG(LOG_ERR, "bad parameters");
                if (part == nullptr || !MigrateToRaid5(*pRun, *a, part)) {
                    QLIBC_LOG(LOG_ERR, "Failed to migrate RAID 1 to RAID 5: [%s] with disk [%s]",
                              a->szMdPath, part != nullptr ? part : "");
                    return -1;
                }
                // The migrated array stands alone in the list of this stage.
                QLIBCSzListRemoveAll(pRun->mdPaths.get());
                break;
            }
            case DRAV_SPACE_ACTION_REPAIR:
                // A repair fills slots the array already has, so unlike AddAndGrow it leaves the
                // device count as it is.
                if (DRAVSpaceRaidAddDisk(&pRun->req, a, a->pPartitions) != 0) {
                    QLIBC_LOG(LOG_ERR, "Failed to add disk into RAID: %s", a->szMdPath);
                    return -1;
                }
                break;
            default:
                QLIBC_LOG(LOG_ERR, "unknown task: %d", a->action);
                // Creations and expansions land here too. They belong to SecondPass, and continue
                // skips the push below, which keeps their paths out of this stage's list.
                continue;
        }
        // Reached only after the action succeeded. With a repair of md2 followed by a migration of
        // md3, md2 is pushed, the migration empties the list, and md3 is then its one entry.
        if (!pRun->Push(a->szMdPath)) return -1;
    }
    return 0;
}

// A new array at the first free md path, kept in the action.
bool CreateArray(Run *pRun, SPACE_RAID_ACTION *a) {
    const SPACE_INFO &space = *pRun->req.pSpace;
    const int minimal = drav::space::FxrMinimalPartitions(space.raidParity);
    if (minimal < 0) {
        QLIBC_LOG(LOG_ERR, "Get no minimal disk for FXR");
        return false;
    }
    // The minimum follows from the space's parity. It is checked before a path is sought, so a
    // short list fails with nothing created.
    if (a->pPartitions == nullptr || a->pPartitions->nItem < minimal) {
        QLIBC_LOG(LOG_ERR, "Partition counts should >= %d", minimal);
        return false;
    }
    char path[64];
    if (!drav::space::UnusedMdPath(1, path)) {
        QLIBC_LOG(LOG_ERR, "Failed to get unused RAID path for creating RAID-0");
        return false;
    }
    if (DRAVSpaceExpandByCreateRaid(pRun->req.pSpace, path, a->level, a->pPartitions) != 0)
        return false;
    // The stage lists, the remapping and the waits follow the array made.
    qlibc::CopyCut(a->szMdPath, path);
    // Switched on before the final wait and ended with the run, so the remapping covers the new
    // array's first rebuild for as long as the run waits for it.
    pRun->remap.SwitchOn(a->szMdPath);
    return true;
}

// New arrays and expansions.
int SecondPass(Run *pRun, SPACE_RAID_ACTION *pList) {
    // The list is not const here, unlike in FirstPass: CreateArray writes the new md path into the
    // action, and the push below and the last wait read it from there.
    for (SPACE_RAID_ACTION *a = pList; a != nullptr; a = a->pNext) {
        if (a->action == DRAV_SPACE_ACTION_CREATE) {
            if (!CreateArray(pRun, a)) {
                QLIBC_LOG(LOG_ERR, "Failed to create RAID 5 to expand");
                return -1;
            }
        } else if (a->action == DRAV_SPACE_ACTION_EXPAND) {
            if (!AddAndGrow(*pRun, *a)) {
                QLIBC_LOG(LOG_ERR, "Failed to expand RAID [%s] by add disks", a->szMdPath);
                return -1;
            }
        } else {
            continue;
        }
        if (!pRun->Push(a->szMdPath)) return -1;
    }
    return 0;
}

// The rebuilds of the actions of the kinds: false after the first failure.
bool Wait(const SPACE_RAID_ACTION *pList, std::initializer_list<int> kinds, int states) {
    // Arrays are waited for one after another in list order. A list with no action of the given
    // kinds is a success at once.
    for (const SPACE_RAID_ACTION *a = pList; a != nullptr; a = a->pNext) {
        if (std::find(kinds.begin(), kinds.end(), a->action) == kinds.end()) continue;
        if (DRAVRaidRebuildWait(a->szMdPath, states) != 0) {
            QLIBC_LOG(LOG_ERR, "RAID '%s' rebuilding err. Stop waiting", a->szMdPath);
            return false;
        }
    }
    return true;
}

}  // namespace

// Both passes and both waits use the same action list, so what an earlier step writes into an
// action is there for the later ones.
int SpaceRaidTaskRun(const SPACE_TASK_REQ *pReq, SPACE_PARTITION *pPlan) {
    if (pReq == nullptr || pReq->pSpace == nullptr || pPlan == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    SPACE_INFO *space = pReq->pSpace;
    const int states = AcceptedStates(space->raidParity);
    SPACE_RAID_ACTION *raw = nullptr;
    if (DRAVSpaceRaidActionDecide(DRAV_SPACE_TASK_EXPAND, space, pPlan, &raw) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to decide partition");
        return -1;
    }
    ActionPtr actions(raw);
    Run run{*pReq, qlibc::SzListPtr(QLIBCSzListAlloc(64)), {}};
    if (run.mdPaths == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc RAID path list");
        return -1;
    }
    if (FirstPass(&run, actions.get()) != 0) return -1;
    SpaceTaskNotify(pReq, kStageRebuilding, run.mdPaths.get());
    // The second pass must not start earlier: an array could then be grown while it is still
    // rebuilding. A failed rebuild ends the run before anything new is created.
    if (!Wait(actions.get(),
              {DRAV_SPACE_ACTION_REPAIR, DRAV_SPACE_ACTION_TO_RAID1, DRAV_SPACE_ACTION_TO_RAID5},
              states))
        return -1;
    // Emptied so that the next notification names just the arrays created or grown in the second
    // pass.
    QLIBCSzListRemoveAll(run.mdPaths.get());
    if (SecondPass(&run, actions.get()) != 0) return -1;
    SpaceTaskNotify(pReq, kStageExpanding, run.mdPaths.get());
    // Written after the last change to the arrays but before the long wait, so the file does not
    // depend on how the rebuilds end.
    if (DRAVSpaceMapFileDump() < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to dump map file for space: '%s' ", space->szPath);
        return -1;
    }
    QLIBC_LOG(LOG_ERR, "[Info] Success Dump map file");
    (void)Wait(actions.get(), {DRAV_SPACE_ACTION_CREATE, DRAV_SPACE_ACTION_EXPAND}, states);
    // The arrays exist and the map file is written by now, so a rebuild that fails is logged by
    // Wait without failing the run.
    return 0;
}
