/*
 * Makes a share the Time Machine share, or follows its rename, and restarts Avahi once both keys
 * are written. A null szOld stores the new name whatever is set now; otherwise szOld has to match
 * the current share, case ignored. The two helpers serve the delete path as well.
 */
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/afp/afp_internal.h"

namespace drav::afp {

int KeyFailed(std::source_location where) {
    qlibc::LogAt(where, LOG_ERR, "Failed to QLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X",
                 QLIBCErrGet());
    return -1;
}

int AnnounceAgain(std::source_location where) {
    return QLIBNetService(DRAV_NETSVC_AVAHI, DRAV_NETSVC_RESTART, nullptr) < 0 ? KeyFailed(where)
                                                                               : 0;
}

}  // namespace drav::afp

int DRAVAFPTimeMachineSet(const char *szOld, const char *szNew) {
    if (szNew == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    char current[492] = "";
    int have = drav::afp::CurrentShare(current, sizeof(current));
    if (have < 0) return -1;
    // A rename of another share leaves the setting alone.
    if (szOld != nullptr && (have == 0 || QLIBCUnicodeUTF8StrCaseCmp(szOld, current) != 0))
        return 0;
    if (QLIBCINFOSetKeyValue(drav::afp::kShareKey, szNew) != 0) return drav::afp::KeyFailed();
    // The share key is already changed here, so a failure leaves the two keys different and Avahi
    // not restarted.
    if (QLIBCINFOSetKeyValue("time_machine_share_map", szNew) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X",
                  QLIBCErrGet());
        return -1;
    }
    // A failed restart answers -1 although both keys stay written.
    return drav::afp::AnnounceAgain();
}
