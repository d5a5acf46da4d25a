/*
 * Reports the progress of a space task through the callback of the request; without a callback the
 * calls do nothing.
 */
#include "storage/space/space_internal.h"

void SpaceTaskNotify(const SPACE_TASK_REQ *pReq, int stage, QLIBSZLIST *pList) {
    if (pReq == nullptr || pReq->fnNotify == nullptr) return;
    // The event lives on this stack frame, so the callback must not keep its address.
    const SPACE_TASK_EVENT event = {stage, pList, pReq->pSpace};
    pReq->fnNotify(&event);
}

void SpaceTaskNotifyDisk(const SPACE_TASK_REQ *pReq, int stage, const char *szDisk) {
    if (pReq == nullptr || pReq->fnNotify == nullptr) return;
    // The list belongs to this function and goes away on return, so the callback must copy what it
    // needs. A null szDisk sends an empty list.
    qlibc::SzListPtr list(QLIBCSzListAlloc(64));
    if (list == nullptr || (szDisk != nullptr && QLIBCSzListPush(qlibc::InOut(list), szDisk) < 0)) {
        QLIBC_LOG(LOG_ERR, "failed to alloc disks");
        return;
    }
    const SPACE_TASK_EVENT event = {stage, list.get(), nullptr};
    pReq->fnNotify(&event);
}

void SpaceTaskNotifyValue(const SPACE_TASK_REQ *pReq, int32_t first, uintptr_t second) {
    if (pReq == nullptr || pReq->fnNotify == nullptr) return;
    // The second word travels in the list's place; the callback knows it.
    const SPACE_TASK_EVENT event = {first, reinterpret_cast<QLIBSZLIST *>(second), nullptr};
    pReq->fnNotify(&event);
}
