/* Named inter-process locks: flock locks on fixed files under "/tmp/lock/". */
#ifndef QLIBC_LOCK_H
#define QLIBC_LOCK_H

#include <stdint.h>
#include <stdio.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* One row of the process-wide lock table. */
typedef struct {
    FILE *fp;         /* the open lock file while this process holds the lock, else NULL */
    const char *path; /* path of the lock file */
    uint32_t bit;     /* the lock's bit */
    int refcount;     /* takes of this process still outstanding */
    int op;           /* the flock operation with which the lock is held */
} QLIBLOCKENTRY;

/* bitsAndOp: the wanted lock bits ORed with a flock operation in the low four bits
 * (5 shared and non-blocking, 6 exclusive and non-blocking); timeout in seconds, -1
 * without limit. Several locks are taken all or none, in the order of the table. */
int QLIBCFileLock(unsigned int bitsAndOp, int timeout);
int QLIBCFileUnlock(unsigned int bits);
int QLIBCFileLockCheckDir(void);
int QLIBCFileLockCloseAll(void);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_LOCK_H */
