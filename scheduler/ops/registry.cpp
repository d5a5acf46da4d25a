#include "drav/inside.h"
#include "scheduler/backends/dravschedule_internal.h"
#include "scheduler/ops/ops_internal.h"

namespace {

// The process's back-ends in index order; the library serves one thread.
DRAV_SCHED_BACKEND g_backends[drav::sched::kMaxBackends];
int g_count = 0;
bool g_initialised = false;

// Sets up the next record with a back-end's initialisation; false logged.
// The last one set up counts without a check of the limit after it.
bool Add(long id, const char *szName, int (*init)(const char *, DRAV_SCHED_BACKEND *),
         const char *szInit, bool last) {
    g_backends[g_count] = {};
    g_backends[g_count].id = id;
    if (init(szName, &g_backends[g_count]) != 0) {
        QLIBC_LOG(LOG_ERR, "Backend init failed on backends %s.", szInit);
        g_count = 0;
        return false;
    }
    if (++g_count >= drav::sched::kMaxBackends && !last) {
        QLIBC_LOG(LOG_ERR, "Too many backends");
        g_count = 0;
        return false;
    }
    return true;
}

}  // namespace

namespace drav::sched {

int BackendCount() {
    return g_count;
}

DRAV_SCHED_BACKEND &BackendAt(int index) {
    return g_backends[index];
}

const DRAV_SCHED_BACKEND *RegisteredBackend(long id) {
    if (DRAVSchedBackendInit() != 0) return nullptr;
    for (int i = 0; i < g_count; ++i)
        if (g_backends[i].id == id) return &g_backends[i];
    return nullptr;
}

int RegisterBackend(const DRAV_SCHED_BACKEND &backend) {
    if (DRAVSchedBackendInit() != 0) return -1;
    if (g_count >= kMaxBackends) {
        QLIBC_LOG(LOG_ERR, "Too many backends");
        return -1;
    }
    g_backends[g_count++] = backend;
    return 0;
}

}  // namespace drav::sched

int DRAVSchedBackendInit(void) {
    if (g_initialised) return 0;
    if (g_count >= drav::sched::kMaxBackends) {
        QLIBC_LOG(LOG_ERR, "Too many backends");
        g_count = 0;
        return -1;
    }
    if (!Add(DRAV_SCHED_BACKEND_GENERAL, "dravschedule", dravschedule_init, "dravschedule_init",
             false) ||
        !Add(DRAV_SCHED_BACKEND_AUTOPOWER, "dravautopower", dravautopower_init,
             "dravautopower_init", true))
        return -1;
    g_initialised = true;
    // A change killed between the task files and the crontab left a line for a task
    // that is not stored, or none for one that is: the start puts the crontab right.
    if (drav::dravschedule::SyncAtStart() != 0)
        QLIBC_LOG(LOG_ERR, "sync crontab at start failed. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
    return 0;
}
