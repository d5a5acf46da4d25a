/*
 * Tests that a name begins and ends with '@'; a lone "@" passes.
 */
#include <cstring>

#include "share/share/share_internal.h"

int BlShareNameIsAtWrapped(const char *szName) {
    if (szName == nullptr || szName[0] != '@') return 0;
    const char *last = strrchr(szName, '@');
    return last[1] == '\0' ? 1 : 0;
}
