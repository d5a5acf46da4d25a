#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

namespace drav::crontab {

bool CheckSchedule(const DRAVSCHEDULE *pSched, const char *opName) {
    if (pSched == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG_OP(LOG_ERR, opName, ": PDRAVSCHEDULE is NULL");
        return false;
    }
    const DRAVSCHEDULE &s = *pSched;
    bool ok = (s.weekdays & 0x7F) != 0 && s.firstHour >= 0 && s.firstHour <= 23 &&
              s.lastHour >= s.firstHour && s.lastHour <= 23 && s.hourInterval >= 0 &&
              s.hourInterval <= 23 && s.minute >= 0 && s.minute <= 59;
    if (!ok) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG_OP(LOG_ERR, opName, ": time or command error %d,%d,%d,%d,%s", s.firstHour,
                     s.minute, s.hourInterval, s.lastHour, s.szCommand);
    }
    return ok;
}

}  // namespace drav::crontab
