// The task runner that cron starts from the lines of the general back-end:
// "dravschedtask --run id=N" loads task N and runs its command.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/cxx/log.h"
#include "drav/scheduler_owners.h"
#include "drav_scheduler.h"

namespace {

// The id of "id=N": a decimal number, nothing after it.
bool ParseId(const char *szArg, long *pId) {
    if (!std::string_view(szArg).starts_with("id=") || szArg[3] < '0' || szArg[3] > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    *pId = strtol(szArg + 3, &end, 10);
    return errno == 0 && *end == '\0';
}

// A once task's line matches its day every year: it runs only in its own year.
bool OnItsDate(const DRAV_SCHED_TASK &task) {
    if (task.type != DRAV_SCHED_TYPE_ONCE) return true;
    DRAV_SCHED_DATE today;
    if (DRAVSchedDateNow(&today) != 0) return false;
    return static_cast<unsigned long>(today.year) == task.startYear &&
           static_cast<unsigned long>(today.month) == task.startMonth &&
           static_cast<unsigned long>(today.day) == task.startDay;
}

}  // namespace

int main(int argc, char **argv) {
    long id = 0;
    if (argc != 3 || strcmp(argv[1], "--run") != 0 || !ParseId(argv[2], &id)) {
        fprintf(stderr, "usage: %s --run id=N\n", argv[0]);
        return 1;
    }
    DRAV_SCHED_BACKEND backend{};
    backend.id = DRAV_SCHED_BACKEND_GENERAL;
    if (dravschedule_init("dravschedule", &backend) != 0) return 1;
    drav::SchedTaskPtr task(static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
    if (task == nullptr) return 1;
    if (backend.fnGetById(id, task.get()) != 1) {
        QLIBC_LOG(LOG_ERR, "task [%ld] not found", id);
        return 1;
    }
    if (!OnItsDate(*task)) {
        QLIBC_LOG(LOG_INFO, "task [%ld] runs once on %04lu-%02lu-%02lu, not today", id,
                  task->startYear, task->startMonth, task->startDay);
        return 0;
    }
    int code = 0;
    char comment[256];
    if (backend.fnRun(task.get(), &code, comment, sizeof(comment)) != 0) return 1;
    QLIBC_LOG(LOG_INFO, "task [%ld] ran: code [%d] comment [%s]", id, code, comment);
    return code == 3 ? 0 : 1;
}
