// Helpers shared by the file-utility family.
#pragma once

#include <time.h>

#include "core/cxx/log.h"

namespace qlibc::fs {

// A time whose seconds are 0 or -1 was never set.
inline bool TimeUnset(int32_t sec) {
    return sec == 0 || sec == -1;
}

// The creation time to use when the kernel has none: the earliest of access
// (when set), modification and change time.
struct timespec FallbackCrtime(const DRAVSTAT &st);

// The kernel calls behind the status family.
enum class StatCall { Path, PathNoFollow, Fd };

// Asks the kernel and, with DRAVST_CRTIME, completes a missing creation time.
// 0, or -1 with errno set and 0x0A00 recorded at the caller's place.
int ExtStat(StatCall call, const char *szPath, int fd, unsigned flags, DRAVSTAT *pSt,
            std::source_location where = std::source_location::current());

}  // namespace qlibc::fs
