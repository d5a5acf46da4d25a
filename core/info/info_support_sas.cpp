/*
 * Looks "supportsas" up while the global is -1, then repeats that answer until ResetCaches.
 */
#include "core/info/info_internal.h"

int QLIBCINFOSupportSas(void) {
    if (qlibc::info::g_supportSas == -1)
        qlibc::info::g_supportSas = QLIBCINFODefaultIsYes("supportsas");
    return qlibc::info::g_supportSas;
}
