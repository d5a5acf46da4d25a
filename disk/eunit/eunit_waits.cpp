/*
 * Sleeps for whole seconds through the platform machine's wait call.
 */
#include "core/platform/machine.h"
#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

void SleepSeconds(unsigned seconds) {
    (void)qlibc::platform::Machine().wait(-1, seconds);
}

}  // namespace drav::eunit
