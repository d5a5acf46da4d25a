#include "scheduler/backends/dravautopower_internal.h"

int dravautopower_init(const char *szName, DRAV_SCHED_BACKEND *pBackend) {
    // Here only: the other backend has entry points of the same names.
    using namespace drav::dravautopower;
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
