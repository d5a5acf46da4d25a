#include "core/cxx/log.h"
#include "drav_service.h"

int DRAVScheduleRemove(const char *szCommand) {
    if (szCommand == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (DRAVCrontabLineUpdate(szCommand, nullptr, 1) != 0) {
        qlibc::Log(LOG_ERR, "%s(%d): fail to remove schedule to /etc/crontab", "DRAVScheduleRemove",
                   __LINE__);
        return -1;
    }
    return 0;
}
