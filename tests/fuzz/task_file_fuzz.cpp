// The general back-end's task file over any content: the working copy made
// from it, the list (with each task's next trigger time), a lookup by id and
// the crontab lines written for its tasks.
#include <unistd.h>

#include <cstdlib>

#include "drav_scheduler.h"
#include "fuzz_input.h"

namespace {
DRAV_SCHED_BACKEND g_backend;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc");
    g_backend.id = -2;
    if (dravschedule_init("dravschedule", &g_backend) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/usr/drav/etc/scheduled_tasks", data, size)) return 0;
    // The working copy is made again from the task file.
    (void)unlink("/tmp/scheduled_tasks");
    (void)fuzz::WriteText("/etc/crontab", "SHELL=/bin/sh\n0\t3\t*\t*\t*\troot\t/usr/bin/foreign\n");
    DRAV_SCHED_TASK *list = nullptr;
    if (g_backend.fnList(&list, nullptr) > 0) {
        (void)DRAVSchedTaskListSort(&list, "id", 1);
        for (DRAV_SCHED_TASK *t = list; t != nullptr; t = t->next) {
            QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
            (void)DRAVSchedTaskToHash(&hash, t);
            QLIBCSzHashFree(hash);
        }
    }
    DRAVSchedTaskListFree(&list);
    DRAV_SCHED_TASK *task = DRAVSchedTaskAlloc();
    if (task != nullptr) {
        (void)g_backend.fnGetById(1, task);
        (void)DRAVSchedTaskFree(task);
    }
    (void)g_backend.fnSync();
    return 0;
}
