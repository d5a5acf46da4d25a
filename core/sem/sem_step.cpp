/*
 * Applies delta to the one semaphore of a set, waiting without limit when timeoutSec is negative
 * and otherwise until a monotonic deadline.
 */
#include <sys/sem.h>
#include <time.h>

#include <cerrno>

#include "core/cxx/sem.h"

namespace {

// What is left of the time until deadline, never below 0.
struct timespec Left(const struct timespec &deadline) {
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    struct timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    // Borrow a second: 5.2 s less 3.9 s is first 2 s and -700 ms, then 1 s and 300 ms.
    if (left.tv_nsec < 0) {
        left.tv_nsec += 1'000'000'000;
        --left.tv_sec;
    }
    if (left.tv_sec < 0) left = {0, 0};
    return left;
}

}  // namespace

int qlibc::sem::Step(int id, short delta, int timeoutSec) {
    // SEM_UNDO has the kernel take the step back when the process ends, so a holder that dies does
    // not keep the count.
    struct sembuf op = {0, delta, SEM_UNDO};
    if (timeoutSec < 0) {
        while (semop(id, &op, 1) != 0)
            if (errno != EINTR) return -1;
        return 0;
    }
    struct timespec deadline {};
    (void)clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutSec;
    for (;;) {
        // Taken afresh after each signal, so that repeated signals cannot stretch the wait; a
        // timeout of 0 does not block.
        struct timespec left = Left(deadline);
        if (semtimedop(id, &op, 1, &left) == 0) return 0;
        if (errno != EINTR) return -1;
    }
}
