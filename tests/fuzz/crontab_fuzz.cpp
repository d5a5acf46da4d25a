// "/etc/crontab" over any content: a job's schedule read back, the line of a
// job replaced and removed, and the general back-end's sync over the lines of
// others.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "drav_scheduler.h"
#include "drav_service.h"
#include "fuzz_input.h"

namespace {
DRAV_SCHED_BACKEND g_backend;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc");
    (void)unlink("/var/run/crond.pid");
    g_backend.id = -2;
    if (dravschedule_init("dravschedule", &g_backend) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/etc/crontab", data, size)) return 0;
    DRAVSCHEDULE sched{};
    for (const char *cmd :
         {"/bin/c", "/usr/drav/bin/dravschedtask", "/tmp/dravschedtask", "/usr/bin/foreign"})
        (void)DRAVScheduleGet(cmd, &sched);
    (void)g_backend.fnSync();
    DRAVSCHEDULE job{};
    job.weekdays = 0x22;
    job.firstHour = 8;
    job.hourInterval = 4;
    job.lastHour = 20;
    strcpy(job.szCommand, "/bin/c");
    (void)DRAVScheduleSetNoHup(&job, 0);
    (void)DRAVScheduleGet("/bin/c", &sched);
    (void)DRAVCrontabLineUpdate("/bin/c", nullptr, 0);
    return 0;
}
