/*
 * Writes a checked schedule to the crontab without signalling the cron daemon. With append the
 * line is added without a search, so a command can stand there twice; otherwise the first line
 * holding the command is replaced, or the line is added if there is none.
 */
#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

int DRAVScheduleSetNoHup(PDRAVSCHEDULE pSched, int append) {
    if (!drav::crontab::CheckSchedule(pSched, "DRAVScheduleSetNoHup")) return -1;
    char line[1024];
    if (!drav::crontab::ScheduleLine(*pSched, "DRAVScheduleSetNoHup", line)) return -1;
    if (append != 0) {
        if (QLIBCFileAddLine(drav::crontab::kCrontab, nullptr, line, 0x200) <= 0) {
            QLIBC_LOG_OP_SP(LOG_ERR, "DRAVScheduleSetNoHup",
                            " Failed to add line in crontab (0x%x)", QLIBCErrGet());
            return -1;
        }
        drav::crontab::CrontabModeSet();
        return 0;
    }
    // This call sets the file's mode itself, which is why only the append branch does so here.
    if (DRAVCrontabLineUpdate(pSched->szCommand, line, 0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVScheduleSetNoHup", ": fail to set the schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
