// System V semaphores shared by the appliance's programs through a fixed key:
// each set holds one semaphore, made by whichever program comes first.
#pragma once

#include <sys/types.h>

#pragma GCC visibility push(default)

namespace qlibc::sem {

// The step of Open that failed.
enum class OpenFault {
    kCreate,  // the exclusive semget failed other than with EEXIST
    kInit,    // the new set could not be given its value (SETVAL)
    kOpen,    // the existing set could not be got
};

// The set of key, one semaphore, of mode (0666 unless given): created exclusively and set to
// value, or, when it exists, opened as it is (its value stays; another program
// may hold it now), after waiting a little for its creator to have set it.
// The set's id, or -1 with errno and *pFault (when given) set.
int Open(key_t key, int value, OpenFault *pFault = nullptr, int mode = 0666);

// One step of the set's semaphore with SEM_UNDO, so that the kernel gives back
// what a process holds when it dies: delta -1 takes it (waiting while it is 0),
// +1 gives it back. timeoutSec < 0 waits as long as it takes; otherwise the
// step gives up after that many seconds with errno EAGAIN. An interrupted
// wait goes on (within the same time-out). 0, or -1 with errno set.
int Step(int id, short delta, int timeoutSec = -1);

}  // namespace qlibc::sem

#pragma GCC visibility pop
