/*
 * Rewrites the Time Machine share key and restarts Avahi when the given share is the current one,
 * compared without regard to case. With no current share, or another one, nothing is written and
 * the answer is 0.
 */
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/afp/afp_internal.h"

int DRAVAFPTimeMachineDel(const char *szShareName) {
    if (szShareName == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    char current[492] = "";
    int have = drav::afp::CurrentShare(current, sizeof(current));
    if (have < 0) return -1;
    if (have == 0 || QLIBCUnicodeUTF8StrCaseCmp(szShareName, current) != 0) return 0;
    // The map keeps the name the share had.
    if (QLIBCINFOSetKeyValue(drav::afp::kShareKey, "") != 0) return drav::afp::KeyFailed();
    return drav::afp::AnnounceAgain();
}
