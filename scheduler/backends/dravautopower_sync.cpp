/*
 * Brings the hardware and the crontab in line with the stored schedule. Power-on times are set
 * first, and a failure there ends the sync before the crontab is touched. For power-off, every old
 * check line is removed and one line is added per enabled entry, so the crontab is rebuilt rather
 * than compared.
 */
#include <cstring>

#include "core/cxx/file.h"
#include "drav_service.h"
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {
namespace {

constexpr const char kCrontab[] = "/etc/crontab";

bool CrontabHoldsCheck() {
    bool found = false;
    qlibc::file::ReadLinesHolding(kCrontab, kPowerOffCheck, [&](std::string_view) {
        found = true;
        return qlibc::file::Visit::kStop;
    });
    return found;
}

// Removes every line of the power-off check, then signals cron; false logged.
bool RemoveCheckLines() {
    // The crontab is read again after each removal, and the limit of 100 rounds keeps a line that
    // will not go from looping forever.
    for (int i = 0; i < 100 && CrontabHoldsCheck(); ++i) {
        if (DRAVCrontabLineUpdate(kPowerOffCheck, nullptr, 0) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to remove line in crontab (0x%x)", QLIBCErrGet());
            return false;
        }
    }
    // This call is made even when no line was found.
    if (DRAVCrontabLineUpdate(kPowerOffCheck, nullptr, 1) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to kill crontab task (0x%x)", QLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

int Sync() {
    drav::sched::TaskLock lock(drav::sched::TaskLock::kChange);
    if (!lock.Held()) return -1;
    if (DRAVAutoPowerOnSet() != 0) {
        QLIBC_LOG(LOG_ERR, "set auto poweron failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    DRAV_POWER_SCHED entries[DRAV_POWER_SCHED_MAX];
    int n = DRAVAutoPowerConfGet(DRAV_POWER_KIND_OFF, DRAV_POWER_SCHED_MAX, entries);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "get auto power off failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Removal comes first, since lines added before it hold the same command and would be deleted
    // too.
    bool ok = RemoveCheckLines();
    bool refused = false;
    // An entry cron refuses leaves the others in force.
    for (int i = 0; ok && i < n; ++i) {
        if (entries[i].enabled != 1) continue;
        DRAVSCHEDULE s = {};
        s.weekdays = entries[i].mask;
        // Equal first and last hours with interval 0 describe a single run: 23:05 gives 23, 23 and
        // minute 5.
        s.firstHour = entries[i].hour;
        s.lastHour = entries[i].hour;
        s.hourInterval = 0;
        s.minute = entries[i].minute;
        strcpy(s.szCommand, kPowerOffCheck);
        if (DRAVScheduleSet(&s, 1) == -1) {
            QLIBC_LOG(LOG_ERR, "DRAVScheduleSet Error %d", QLIBCErrGet());
            refused = true;
        }
    }
    if (ok && !refused) return 0;
    QLIBC_LOG(LOG_ERR, "Set Power Off Schedule ERROR! " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    return -1;
}

}  // namespace drav::dravautopower
