/*
 * Drops one reference on the HA library and closes it when none is left. A count already at 0 also
 * closes a library that a failed DRAVHADlInit left open.
 */
#include "storage/ha/ha_internal.h"

void DRAVHADlClose(void) {
    using namespace drav::ha;
    if (g_handleRef < 0) {
        QLIBC_LOG(LOG_ERR, "gHADLHandleRef < 0.");
        g_handleRef = 0;
    } else if (g_handleRef > 0) {
        --g_handleRef;
    } else if (g_library.Opened()) {
        QLIBC_LOG(LOG_ERR, "gHADLHandleRef == 0 but gHADLHandle exists.");
    }
    if (g_handleRef == 0) g_library.Close();
}
