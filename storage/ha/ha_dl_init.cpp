#include <dlfcn.h>

#include "storage/ha/ha_internal.h"

int DRAVHADlInit(void) {
    using namespace drav::ha;
    if (g_handleRef < 0) {
        QLIBC_LOG(LOG_ERR, "gHADLHandleRef < 0.");
        g_handleRef = 0;
    }
    if (g_handle != nullptr) {
        ++g_handleRef;
        return 0;
    }
    // Never load the library on an appliance where HA is off.
    if (DRAVHAIsRunning() != 1) return -2;
    g_handle = dlopen(kLibPath, RTLD_LAZY);
    if (g_handle == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to dlopen.\n");
        return -1;
    }
    // The failures below leave the library open without a reference.
    (void)dlerror();
    void *fp = dlsym(g_handle, "HAEnvPathInit");
    if (const char *err = dlerror(); err != nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to dlsym: %s\n", err);
        return -1;
    }
    if (fp == nullptr) {
        QLIBC_LOG(LOG_ERR, "null function pointer.\n");
        return -1;
    }
    if (reinterpret_cast<int (*)()>(fp)() < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to HAEnvPathInit.\n");
        return -1;
    }
    g_handleRef = 1;
    return 0;
}
