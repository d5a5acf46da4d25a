/*
 * Answers two yes-or-no questions about the model from its configuration file, reading each key
 * once and keeping the answer until ResetModelCache. A missing key is kept as 0 too, so it is not
 * looked up again before a reset.
 */
#include <strings.h>

#include <cstring>

#include "core/qlibc.h"
#include "drav/inside.h"
#include "scheduler/power/power_internal.h"

namespace {

constexpr const char kModelFile[] = "/etc.defaults/dravinfo.conf";

// -1: not read yet.
int g_uart2 = -1;
int g_acm = -1;

}  // namespace

namespace drav::power {

bool SupportAcm() {
    if (g_acm < 0) {
        char szValue[512] = "";
        g_acm = QLIBCFileGetKeyValue(kModelFile, "support_acm", szValue, sizeof(szValue), 0) > 0 &&
                strcasecmp(szValue, "yes") == 0;
    }
    return g_acm == 1;
}

void ResetModelCache() {
    g_uart2 = -1;
    g_acm = -1;
}

}  // namespace drav::power

int DRAVSupportUart2(void) {
    if (g_uart2 < 0) {
        char szValue[512] = "";
        // Unlike support_acm, the case matters here: "YES" gives 0.
        g_uart2 =
            QLIBCFileGetKeyValue(kModelFile, "supportuart2", szValue, sizeof(szValue), 0) > 0 &&
            strcmp(szValue, "yes") == 0;
    }
    return g_uart2;
}
