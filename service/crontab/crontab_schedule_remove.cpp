/*
 * Removes the first crontab line holding the command and signals the cron daemon; a command
 * without a line still answers 0.
 */
#include "core/cxx/log.h"
#include "drav_service.h"

int DRAVScheduleRemove(const char *szCommand) {
    if (szCommand == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (DRAVCrontabLineUpdate(szCommand, nullptr, 1) != 0) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVScheduleRemove", ": fail to remove schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
