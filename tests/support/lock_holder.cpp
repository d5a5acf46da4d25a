/*
 * A forked child takes the lock and reports the outcome over one pipe, then blocks on a second
 * pipe until the parent closes it.
 */
#include "support/lock_holder.h"

#include <sys/wait.h>
#include <unistd.h>

#include "core/qlibc.h"

namespace testsupport {

NamedLockHolder::NamedLockHolder(unsigned bitsAndOp) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(release_[1]);  // else the child keeps its own pipe open
        char b = QLIBCFileLock(bitsAndOp, 0) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &b, 1);
        (void)!read(release_[0], &b, 1);
        _exit(0);
    }
    // Once the parent's write end is closed, a child that dies before reporting yields end of file
    // instead of blocking the read below.
    close(ready[1]);
    close(release_[0]);
    char b = 0;
    held_ = read(ready[0], &b, 1) == 1 && b == 'y';
    close(ready[0]);
}

NamedLockHolder::~NamedLockHolder() {
    close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
