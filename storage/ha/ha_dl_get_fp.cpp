#include "storage/ha/ha_internal.h"

int DRAVHADlGetFP(const char *szName, void **ppFP) {
    if (szName == nullptr || ppFP == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *ppFP = nullptr;
    const int rc = DRAVHADlInit();
    if (rc == -2) return -2;
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to DRAVHADlGetFP: %s.\n", szName);
        return -1;
    }
    // A missing entry point gives NULL; the reference stays taken all the same.
    (void)drav::ha::g_library.Find(szName, ppFP);
    return 0;
}
