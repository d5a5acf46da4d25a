#include <cstring>

#include "scheduler/scheduler_internal.h"

int DRAVSchedTaskFromHash(DRAV_SCHED_TASK *pTask, const QLIBSZHASH *pHash) {
    if (!QLIBC_CHECK_ARG(pHash != nullptr, "((void *)0) != pHash") ||
        !QLIBC_CHECK_ARG(pTask != nullptr, "NULL != pTask"))
        return -1;
    if (drav::sched::TableFill(pTask, pHash) != 0) return -1;
    // Decoded from the hash's own text: the field holds only a cut copy of a long one.
    const char *szBase64 = QLIBCSzHashGetValue(pHash, "cmd");
    if (szBase64 == nullptr) szBase64 = "";
    int cb = static_cast<int>(sizeof(pTask->szCmd)) - 1;
    if (DRAVEncodingBase64Decode(szBase64, static_cast<int>(strlen(szBase64)), pTask->szCmd, &cb) !=
        1) {
        // Also a command that would not fit the field: nothing goes past it.
        QLIBC_ERR(QLIBC_E_BADTEXT);
        pTask->szCmd[sizeof(pTask->szCmd) - 1] = '\0';
        QLIBC_LOG(LOG_ERR, "Base64 decoding failed. [%s] " QLIBC_ERR_STATE_FMT, szBase64,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    pTask->szCmd[cb] = '\0';
    return 0;
}
