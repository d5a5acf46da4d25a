// Pauses shorter than a second, for a wait on something that offers no event
// to wait for (a lock another process holds, a set not yet used). Waits of
// seconds go through Machine().wait, which the tests shorten.
#pragma once

#include <time.h>

#include <cerrno>

namespace qlibc {

// Sleeps the whole time, resumed after a signal.
inline void PauseUs(unsigned long us) {
    struct timespec left = {static_cast<time_t>(us / 1000000),
                            static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

inline void PauseMs(unsigned long ms) {
    PauseUs(ms * 1000);
}

}  // namespace qlibc
