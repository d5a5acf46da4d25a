#include "core/platform/ebox_hw.h"
#include "disk/eunit/eunit_internal.h"

namespace {
// Only a positive answer is kept: a device that was not ready is asked again.
int g_supported;
}  // namespace

int DRAVEBoxIsSupported(void) {
    if (g_supported == 0) {
        int answer = 0;
        if (qlibc::platform::EBoxHw().supportQuery(&answer) == 0 && answer != 0 && answer != 3)
            g_supported = 1;
    }
    return g_supported;
}
