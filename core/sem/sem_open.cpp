#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>

#include "core/cxx/pause.h"
#include "core/cxx/sem.h"

namespace {

// How long an opener waits for the creator to have set the value: the
// creator does so right after making the set, so a short wait covers it.
constexpr int kReadyTries = 50;
constexpr unsigned long kReadyPauseUs = 2000;  // 100 ms in all

union SemArg {
    int val;
    struct semid_ds *buf;
};

// The creator's sign that the set is ready: a step that leaves the value as
// it was but sets the set's time of last operation, which stays 0 from the
// set's creation until its first semop. Without it openers only wait longer.
void MarkReady(int id) {
    struct sembuf ops[2] = {{0, 1, IPC_NOWAIT}, {0, -1, IPC_NOWAIT}};
    (void)semop(id, ops, 2);
}

// Waits until the set has seen an operation. A set that another program made
// and set without that sign shows none until its first use; it is taken as it
// is once the wait is over.
void AwaitReady(int id) {
    for (int i = 0; i < kReadyTries; ++i) {
        struct semid_ds ds {};
        SemArg arg;
        arg.buf = &ds;
        if (semctl(id, 0, IPC_STAT, arg) != 0 || ds.sem_otime != 0) return;
        qlibc::PauseUs(kReadyPauseUs);
    }
}

int Fail(qlibc::sem::OpenFault fault, qlibc::sem::OpenFault *pFault) {
    if (pFault != nullptr) *pFault = fault;
    return -1;
}

}  // namespace

int qlibc::sem::Open(key_t key, int value, OpenFault *pFault, int mode) {
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | mode);
    if (id >= 0) {
        SemArg arg;
        arg.val = value;
        if (semctl(id, 0, SETVAL, arg) != 0) return Fail(OpenFault::kInit, pFault);
        MarkReady(id);
        return id;
    }
    if (errno != EEXIST) return Fail(OpenFault::kCreate, pFault);
    id = semget(key, 1, mode);
    if (id < 0) return Fail(OpenFault::kOpen, pFault);
    AwaitReady(id);
    return id;
}
