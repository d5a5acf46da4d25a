// The appliance kernel's extended-status and set-times calls, as a table of
// operation functions. The appliance kernel has system calls of its own for
// them; this kernel has none, so the default table stands for them with statx
// (which knows the creation time) and utimensat. Never call the appliance's
// system call numbers here: on this kernel they are other calls or nothing.
#pragma once

#include <time.h>

#include "core/qlibc.h"

#pragma GCC visibility push(default)

namespace qlibc::platform {

// Every operation returns a negative value with errno set on failure, as the
// kernel calls do.
struct ExtStatOps {
    // Extended status by path (following a final link).
    int (*statPath)(const char *szPath, unsigned flags, DRAVSTAT *pSt);
    // The other path call (not following a final link).
    int (*statPathNoFollow)(const char *szPath, unsigned flags, DRAVSTAT *pSt);
    // Extended status of an open descriptor.
    int (*statFd)(int fd, unsigned flags, DRAVSTAT *pSt);
    // The standard call: access and modification time (two timespecs or NULL
    // for now); atFlags 0 or AT_SYMLINK_NOFOLLOW.
    int (*setTimes)(const char *szPath, const struct timespec *pTimes, int atFlags);
    // Sets the creation time.
    int (*setCrtime)(const char *szPath, const struct timespec *pCrtime);
};

// The table in force, and the install of another (tests): see core/platform/seam.h.
const ExtStatOps &ExtStat();
const ExtStatOps *SetExtStat(const ExtStatOps *pOps);

}  // namespace qlibc::platform

#pragma GCC visibility pop
