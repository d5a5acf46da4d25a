/*
 * Removes the first crontab line holding the command but sends the cron daemon no signal, which is
 * left to the caller.
 */
#include "core/cxx/log.h"
#include "drav_service.h"

int DRAVScheduleRemoveNoHup(const char *szCommand) {
    if (szCommand == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (DRAVCrontabLineUpdate(szCommand, nullptr, 0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVScheduleRemoveNoHup",
                     ": fail to remove schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
