/*
 * Joins with commas the table names whose flag is not '0'. The text lies in a static buffer that
 * the next call overwrites.
 */
#include <cstring>

#include "scheduler/scheduler_internal.h"

const char *DRAVSchedFlagsToNames(const char *szFlags, const char *const *names, int count) {
    static char joined[4096];
    if (szFlags == nullptr || names == nullptr || count < 0 ||
        strlen(szFlags) < static_cast<size_t>(count))
        return nullptr;
    // Only the count names the table is known to have are read.
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        if (szFlags[i] == '0') continue;
        const char *szName = names[i] != nullptr ? names[i] : "";
        size_t need = (used > 0 ? 1 : 0) + strlen(szName);
        // The >= keeps a byte for the NUL: at used 4090 a five-letter name needs 6 with its comma,
        // and 4096 is refused.
        if (used + need >= sizeof(joined)) return QLIBC_FAIL_AS(QLIBC_E_BUFFER, nullptr);
        if (used > 0) joined[used++] = ',';
        memcpy(joined + used, szName, strlen(szName));
        used += strlen(szName);
    }
    joined[used] = '\0';
    return joined;
}
