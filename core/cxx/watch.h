// Whether watched paths may have changed since a moment, told by the
// kernel's change notices: one read of the process's notice queue in place
// of a stat of every path. The library serves single-threaded processes.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc::watch {

// Watches a path: each directory on the way for the entry of the next name
// (made, removed or renamed), and what the path names for writes, attribute
// changes, its removal and, for a directory, any entry. false when it cannot
// be watched (a link on the way, no notices): nothing then is quiet.
bool Add(const char *path);

// The notices read so far, the queue read first: a mark of this moment.
// Every notice about a watched path, a lost notice, a failed read, any
// change of the process's mounts and a fork move it on; a process that cannot be told moves it at
// every call.
unsigned long Now();

}  // namespace qlibc::watch

#pragma GCC visibility pop
