/*
 * Stores an integer as decimal text through QLIBPluginSetArg, which makes all the checks.
 */
#include <cstdio>

#include "core/plugin/plugin_internal.h"

int QLIBPluginSetArgInt(QLIBPLUGIN *pPlugin, const char *szName, int value) {
    // Fits the longest 32-bit value, "-2147483648", 11 characters and the final null.
    char sz[16];
    (void)snprintf(sz, sizeof(sz), "%d", value);
    return QLIBPluginSetArg(pPlugin, szName, sz);
}
