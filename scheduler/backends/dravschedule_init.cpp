#include <cstring>

#include "scheduler/backends/dravschedule_internal.h"

namespace drav::sched {

int InitBackend(const char *szName, const char *szOwn, const DRAV_SCHED_BACKEND &ops,
                DRAV_SCHED_BACKEND *pBackend) {
    if (!QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(pBackend != nullptr, "NULL != pBackend"))
        return -1;
    if (strcmp(szName, szOwn) != 0) {
        QLIBC_LOG(LOG_ERR, "backend name is mismatch for %s!! [%s]", szOwn, szName);
        return -1;
    }
    // The id is the registry's.
    const long id = pBackend->id;
    *pBackend = ops;
    pBackend->id = id;
    pBackend->szName = szName;
    return 0;
}

}  // namespace drav::sched

int dravschedule_init(const char *szName, DRAV_SCHED_BACKEND *pBackend) {
    // Here only: the other backend has entry points of the same names.
    using namespace drav::dravschedule;
    DRAV_SCHED_BACKEND ops = {};
    ops.fnSync = Sync;
    ops.fnCreate = Create;
    ops.fnSet = Set;
    ops.fnDelete = Delete;
    ops.fnGetDefault = GetDefault;
    ops.fnIsOwned = nullptr;  // any id may be ours
    ops.fnGetById = GetById;
    ops.fnRun = Run;
    ops.fnList = List;
    return drav::sched::InitBackend(szName, "dravschedule", ops, pBackend);
}
