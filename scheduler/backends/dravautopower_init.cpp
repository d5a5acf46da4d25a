#include <cstring>

#include "scheduler/backends/dravautopower_internal.h"

using namespace drav::dravautopower;

int dravautopower_init(const char *szName, DRAV_SCHED_BACKEND *pBackend) {
    if (!QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(pBackend != nullptr, "NULL != pBackend"))
        return -1;
    if (strcmp(szName, "dravautopower") != 0) {
        QLIBC_LOG(LOG_ERR, "backend name is mismatch for dravautopower!! [%s]", szName);
        return -1;
    }
    pBackend->szName = szName;
    pBackend->fnSync = Sync;
    pBackend->fnCreate = Create;
    pBackend->fnSet = Set;
    pBackend->fnDelete = Delete;
    pBackend->fnGetDefault = GetDefault;
    pBackend->fnIsOwned = IsOwned;
    pBackend->fnGetById = GetById;
    pBackend->fnRun = Run;
    pBackend->fnList = List;
    return 0;
}
