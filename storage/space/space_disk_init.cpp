/*
 * Takes disks from a request to finished partitions: plan, join them to the system partitions,
 * clean, create, then hand back the device paths, the plan or both. The order matters, since
 * nothing is written before the plan stands.
 */
#include <cerrno>

#include "storage/space/space_internal.h"

int DRAVSpaceDiskInit(const SPACE_PLAN_REQ *pReq, QLIBSZLIST **ppPaths, SPACE_PARTITION **ppPlan) {
    if (pReq == nullptr || (ppPaths == nullptr && ppPlan == nullptr)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters: no disk");
        return -1;
    }
    SPACE_PARTITION *raw = nullptr;
    int kind = 0;
    const int rc = DRAVSpaceDiskDataPartitionPlan(pReq, &raw, &kind);
    drav::space::PlanPtr plan(raw);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to decide data partition layout: %d", rc);
        return -1;
    }
    // A whole-disk plan uses the disks themselves as members, so no system partitions are set up
    // on them.
    if (kind != DRAV_SPACE_PLAN_WHOLE && DRAVSpaceDiskSysPartitionJoin(pReq->pDisks) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to init disks for system");
        return -1;
    }
    if (DRAVSpaceDiskDataPartitionClean(plan.get()) != 0 ||
        DRAVSpaceDiskDataPartitionCreate(kind, plan.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create partition: %d", kind);
        return -1;
    }
    if (ppPaths != nullptr) {
        // The paths are derived from the plan, so they are built before the plan is given away.
        qlibc::SzListPtr paths(QLIBCSzListAlloc(128));
        if (!paths) {
            QLIBC_LOG(LOG_ERR, "Failed to allocate list, errno=%X", errno);
            return -1;
        }
        if (DRAVSpacePartitionDump2List(plan.get(), qlibc::InOut(paths)) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to dump partition element to list");
            return -1;
        }
        *ppPaths = paths.release();
    }
    if (ppPlan != nullptr) *ppPlan = plan.release();
    return 0;
}
