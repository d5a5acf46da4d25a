/*
 * Reads the Time Machine share's name from the configuration: 1 with the name copied, 0 when none
 * is set, -1 on failure. CurrentShare wraps this read for the set and delete paths and logs a
 * failure at their place.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/afp/afp_internal.h"

int DRAVAFPTimeMachineGet(char *szShare, int cb) {
    if (szShare == nullptr || cb < 1) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    char value[492] = "";
    int n = QLIBCFileGetKeyValue(drav::afp::kInfo, drav::afp::kShareKey, value, sizeof(value), 0);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBCFileGetKeyValue 'time_machine_share', errno=0x%X",
                  QLIBCErrGet());
        return -1;
    }
    // A key with an empty value counts as no share. The caller's buffer is not written in this
    // case, so it has to be initialised before the call if it is read afterwards.
    if (n == 0 || value[0] == '\0') {
        QLIBC_LOG(LOG_DEBUG, "key time_machine_share is not found");
        return 0;
    }
    (void)qlibc::CopyCut(szShare, static_cast<size_t>(cb), value);
    return 1;
}

namespace drav::afp {

int CurrentShare(char *szShare, int cb, std::source_location where) {
    int have = DRAVAFPTimeMachineGet(szShare, cb);
    if (have < 0)
        qlibc::LogAt(where, LOG_ERR, "Failed to get time machine share, errno=0x[%X]",
                     QLIBCErrGet());
    return have;
}

}  // namespace drav::afp
