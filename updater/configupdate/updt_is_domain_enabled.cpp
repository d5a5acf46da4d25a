/*
 * Returns the member value that WINIQuery1 fills in; a failed query is logged and gives 0.
 */
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

int UPDTIsDomainEnabled(void) {
    char domain[256] = {0};
    int member = 0;
    if (WINIQuery1(domain, sizeof domain, &member, nullptr) < 0) {
        UPDT_LIB_LOG("Failed to WINIQuery1." QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return 0;
    }
    return member;
}
