#include <time.h>

#include <cerrno>

#include "core/platform/machine.h"
#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

void SleepMs(unsigned ms) {
    SleepUs(ms * 1000);
}

void SleepUs(unsigned us) {
    struct timespec t = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void SleepSeconds(unsigned seconds) {
    (void)qlibc::platform::Machine().wait(-1, seconds);
}

}  // namespace drav::eunit
