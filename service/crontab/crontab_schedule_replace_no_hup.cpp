/*
 * Replaces the crontab line holding szOld with the line of a new schedule, without signalling the
 * cron daemon. Checking and formatting come before the write, so a refused schedule leaves the
 * file untouched.
 */
#include "core/cxx/log.h"
#include "drav/crontab.h"
#include "service/crontab/crontab_internal.h"

namespace drav::crontab {

int ScheduleReplaceNoHup(const char *szOld, PDRAVSCHEDULE pSched) {
    constexpr const char kOp[] = "ScheduleReplaceNoHup";
    if (szOld == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!CheckSchedule(pSched, kOp)) return -1;
    char line[1024];
    if (!ScheduleLine(*pSched, kOp, line)) return -1;
    // Unlike DRAVCrontabLineUpdate, this has no fallback that appends the line; a result of 0
    // fails.
    if (QLIBCFileSetLine(kCrontab, szOld, line, 0) <= 0) {
        QLIBC_LOG_OP_SP(LOG_ERR, kOp, " Failed to set line in crontab (0x%x)", QLIBCErrGet());
        return -1;
    }
    CrontabModeSet();
    return 0;
}

}  // namespace drav::crontab
