#include <string>

#include "core/cxx/file.h"
#include "drav/scheduler_owners.h"
#include "scheduler/backends/dravschedule_internal.h"
#include "service/crontab/crontab_internal.h"

namespace drav::dravschedule {

int Sync() {
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    drav::SchedTaskListPtr list;
    DRAV_SCHED_TASK *head = nullptr;
    int count = List(&head, nullptr);
    list.reset(head);
    if (count < 0) {
        QLIBC_LOG(LOG_ERR, "get task list failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (head != nullptr) {
        DRAV_SCHED_TASK *sorted = list.release();
        int rc = DRAVSchedTaskListSort(&sorted, "id", 1);
        list.reset(sorted);
        if (rc != 0) {
            QLIBC_LOG(LOG_ERR, "failed to sort task list. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    std::string line;
    int code = qlibc::file::RewriteFile(
        drav::crontab::kCrontab, QLIBC_E_WRITE,
        [](std::string_view text, FILE *out) {
            // Every line that starts the runner is ours and is written anew.
            if (text.find(kRunner) != std::string_view::npos) return 0;
            return qlibc::file::PutText(out, text);
        },
        [&](FILE *out, const qlibc::file::LinesRead &read) {
            int rc = read.lastNewline ? 0 : qlibc::file::PutText(out, "\n");
            for (DRAV_SCHED_TASK *t = list.get(); rc == 0 && t != nullptr; t = t->next) {
                switch (CrontabLine(*t, &line)) {
                    case Line::kLine:
                        rc = qlibc::file::PutText(out, line);
                        break;
                    case Line::kBad:
                        QLIBC_LOG(LOG_ERR, "task [%ld] has no valid crontab line; skipped", t->id);
                        break;
                    case Line::kNone:
                        break;
                }
            }
            return rc;
        });
    if (code != 0) {
        QLIBC_ERR(code);
        QLIBC_LOG(LOG_ERR, "sync task list failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (drav::crontab::HupCrond() != 0) QLIBC_LOG(LOG_ERR, "Failed to hup crond.");
    return 0;
}

}  // namespace drav::dravschedule
