#include "scheduler/backends/dravautopower_internal.h"

using namespace drav::dravautopower;

int dravautopower_init(const char *szName, DRAV_SCHED_BACKEND *pBackend) {
    DRAV_SCHED_BACKEND ops = {};
    ops.fnSync = Sync;
    ops.fnCreate = Create;
    ops.fnSet = Set;
    ops.fnDelete = Delete;
    ops.fnGetDefault = GetDefault;
    ops.fnIsOwned = IsOwned;
    ops.fnGetById = GetById;
    ops.fnRun = Run;
    ops.fnList = List;
    return drav::sched::InitBackend(szName, "dravautopower", ops, pBackend);
}
