#include <sys/stat.h>

#include "core/cxx/log.h"
#include "service/crontab/crontab_internal.h"

using drav::crontab::kCrontab;

namespace {
constexpr const char kOp[] = "DRAVCrontabLineUpdate";
}

int DRAVCrontabLineUpdate(const char *szKey, const char *szLine, int hup) {
    if (szKey == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (szLine != nullptr) {
        char found[128];
        int rc = QLIBCFileGetLine(kCrontab, szKey, found, sizeof(found), 0);
        if (rc < 0) {
            qlibc::Log(LOG_ERR, "%s (%d) Failed to get line in crontab (0x%x)", kOp, __LINE__,
                       QLIBCErrGet());
            return -1;
        }
        if (rc > 0) {
            if (QLIBCFileSetLine(kCrontab, szKey, szLine, 0) <= 0) {
                qlibc::Log(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", kOp, __LINE__,
                           QLIBCErrGet());
                return -1;
            }
        } else if (QLIBCFileAddLine(kCrontab, nullptr, szLine, 0x200) <= 0) {
            qlibc::Log(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", kOp, __LINE__,
                       QLIBCErrGet());
            return -1;
        }
    } else if (QLIBCFileSetLine(kCrontab, szKey, nullptr, 0) < 0) {
        qlibc::Log(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", kOp, __LINE__,
                   QLIBCErrGet());
        return -1;
    }
    chmod(kCrontab, 0644);
    if (hup == 1 && drav::crontab::HupCrond() != 0)
        qlibc::Log(LOG_ERR, "%s (%d) Failed to hup crond", kOp, __LINE__);
    return 0;
}
