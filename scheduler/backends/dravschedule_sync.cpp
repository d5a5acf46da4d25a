#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/fs.h"
#include "drav/scheduler_owners.h"
#include "scheduler/backends/dravschedule_internal.h"
#include "service/crontab/crontab_internal.h"

namespace drav::dravschedule {
namespace {

// A task's line with its newline; empty for a task without one.
std::string LineOf(const DRAV_SCHED_TASK &t) {
    std::string line;
    switch (CrontabLine(t, &line)) {
        case Line::kLine:
            return line;
        case Line::kBad:
            QLIBC_LOG(LOG_ERR, "task [%ld] has no valid crontab line; skipped", t.id);
            break;
        case Line::kNone:
            break;
    }
    return "";
}

// The lines of the tasks in id order, with the pending task's among them: in place
// of its stored version's, or after it with keepStored (once when both are alike).
std::string WantedLines(const DRAV_SCHED_TASK *pHead, const DRAV_SCHED_TASK *pPending,
                        bool keepStored) {
    std::string lines;
    bool pendingDone = pPending == nullptr;
    for (const DRAV_SCHED_TASK *t = pHead; t != nullptr; t = t->next) {
        if (!pendingDone && t->id >= pPending->id) {
            pendingDone = true;
            std::string stored = t->id == pPending->id && keepStored ? LineOf(*t) : "";
            std::string pending = LineOf(*pPending);
            lines += stored;
            if (pending != stored) lines += pending;
            if (t->id == pPending->id) continue;
        }
        lines += LineOf(*t);
    }
    if (!pendingDone) lines += LineOf(*pPending);
    return lines;
}

}  // namespace

int SyncWith(const DRAV_SCHED_TASK *pPending, bool keepStored, bool onlyChanged) {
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
    const std::string wanted = WantedLines(list.get(), pPending, keepStored);
    // Our lines as they stand, and whether another line follows one of them.
    std::string had;
    bool foreignAfterOurs = false;
    int code = qlibc::file::RewriteFile(
        drav::crontab::kCrontab, QLIBC_E_WRITE,
        [&](std::string_view text, FILE *out) {
            // Every line that starts the runner, at its place or where earlier
            // releases had it, is ours and is written anew.
            if (text.find(kRunner) != std::string_view::npos ||
                text.find(kOldRunner) != std::string_view::npos) {
                had += text;
                return 0;
            }
            foreignAfterOurs = foreignAfterOurs || !had.empty();
            return qlibc::file::PutText(out, text);
        },
        [&](FILE *out, const qlibc::file::LinesRead &read) {
            if (onlyChanged && had == wanted && !foreignAfterOurs &&
                (read.lastNewline || wanted.empty()))
                return qlibc::file::kUnchanged;
            int rc = read.lastNewline ? 0 : qlibc::file::PutText(out, "\n");
            return rc == 0 ? qlibc::file::PutText(out, wanted) : rc;
        });
    if (code == qlibc::file::kUnchanged) return 0;
    if (code != 0) {
        QLIBC_ERR(code);
        QLIBC_LOG(LOG_ERR, "sync task list failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (drav::crontab::HupCrond() != 0) QLIBC_LOG(LOG_ERR, "Failed to hup crond.");
    return 0;
}

int Sync() {
    return SyncWith(nullptr, false, false);
}

bool NoCrontab() {
    return !qlibc::Exists(drav::crontab::kCrontab) && errno == ENOENT;
}

int SyncAtStart() {
    // No crontab yet: nothing to bring in line (the crontab's maker comes first).
    if (NoCrontab()) return 0;
    return SyncWith(nullptr, false, true);
}

}  // namespace drav::dravschedule
