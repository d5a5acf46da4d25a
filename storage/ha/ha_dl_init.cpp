#include "storage/ha/ha_internal.h"

int DRAVHADlInit(void) {
    using namespace drav::ha;
    if (g_handleRef < 0) {
        QLIBC_LOG(LOG_ERR, "gHADLHandleRef < 0.");
        g_handleRef = 0;
    }
    if (g_library.Opened()) {
        ++g_handleRef;
        return 0;
    }
    // Never load the library on an appliance where HA is off.
    if (DRAVHAIsRunning() != 1) return -2;
    g_library = qlibc::Library(kLibPath, RTLD_LAZY,
                               [](const char *) { QLIBC_LOG(LOG_ERR, "Failed to dlopen.\n"); });
    if (!g_library.Opened()) return -1;
    // The failures below leave the library open without a reference.
    int (*fp)() = nullptr;
    if (!g_library.Get("HAEnvPathInit", &fp, [](const char *szErr) {
            QLIBC_LOG(LOG_ERR, "Failed to dlsym: %s\n", szErr);
        }))
        return -1;
    if (fp == nullptr) {
        QLIBC_LOG(LOG_ERR, "null function pointer.\n");
        return -1;
    }
    if (fp() < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to HAEnvPathInit.\n");
        return -1;
    }
    g_handleRef = 1;
    return 0;
}
