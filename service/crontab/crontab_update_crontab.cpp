/*
 * Applies one line edit to the crontab, sets the file's mode after the write and signals the cron
 * daemon only when hup is exactly 1. A failed signal is logged but does not fail the edit.
 */
#include "core/cxx/log.h"
#include "service/conf/key_line_update.h"
#include "service/crontab/crontab_internal.h"

using drav::crontab::kCrontab;

int DRAVCrontabLineUpdate(const char *szKey, const char *szLine, int hup) {
    constexpr const char kOp[] = "DRAVCrontabLineUpdate";
    if (drav::conf::KeyLineUpdate(kCrontab, "crontab", kOp, szKey, szLine) != 0) return -1;
    drav::crontab::CrontabModeSet();
    if (hup == 1 && drav::crontab::HupCrond() != 0)
        QLIBC_LOG_OP_SP(LOG_ERR, kOp, " Failed to hup crond");
    return 0;
}
