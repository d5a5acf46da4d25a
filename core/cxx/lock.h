// The named locks' helper for programs that fork.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc {

// For a forked child that runs on without exec: closes every lock file of the table
// without unlocking, so that the child neither holds nor can release the parent's
// locks (a flock lock belongs to the open file that parent and child share).
void CloseNamedLockFiles();

}  // namespace qlibc

#pragma GCC visibility pop
