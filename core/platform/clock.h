// The current time as the scheduler sees it. The real clock is the default;
// under the machine fixture the file "now" there (epoch seconds) stands for
// it, so that a test fixes the moment that next trigger times count from.
#pragma once

#include <ctime>

#pragma GCC visibility push(default)

namespace qlibc::platform {

struct ClockOps {
    // time(2): the seconds since the epoch, or -1 with errno set.
    time_t (*now)();
};

// The table in force (see core/platform/seam.h).
const ClockOps &Clock();

}  // namespace qlibc::platform

#pragma GCC visibility pop
