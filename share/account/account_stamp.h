// The stamps that tell whether a file changed: a source's, stored in the sync
// records of the cache file that mirrors it and compared at each check, and
// a cache file's own, which the kept cache compares between queries. No
// template here: these are over struct stat alone, compiled once in
// account_cache.cpp.
#pragma once

#include <sys/stat.h>

#include <time.h>

#include "drav_share.h"

namespace drav::account {

// The sync record of a cache file: the source's whole seconds in the sync-time
// record (as older readers know it) and, in a record of its own, the stamp
// that tells a change for certain (modification and change times to the
// nanosecond, size, inode, device): a writer that replaces the source in the
// same second, or writes it over in place and puts its times back, is seen.
// A stamp that is not sure (SureStat, or the file changed while it was read)
// is not stored, so that the next check builds again. 0 or -1.
int SyncStampSet(QLIBBDB *pDB, const struct stat &source, bool sure);

// Whether the source changed since the stored stamp: 1 (also a cache without
// the stamp record, as an older build or an unsure read left it), 0 the same,
// -1 (no sync time, or a record that cannot be read).
int SourceChanged(QLIBBDB *pDB, const struct stat &source);

// fstat of an open source, taken once its change time lies before the coarse
// clock's current tick: the file system stamps a change with that tick, so a
// change made within it can leave every time of the file as it was, and one
// made after it cannot. Waits out the tick of a change just made (a few ms);
// 1 sure, 0 when the file kept changing, -1 when fstat failed.
int SureStat(int fd, struct stat *pSt);

// Whether a source is as its stored stamp tells (SourceChanged's compare:
// the same modification and change times to the nanosecond, size, inode and
// device).
bool SameStamp(const struct stat &a, const struct stat &b);

// fstat of the file an open cache file holds: 0 or -1.
int HeldFileStat(QLIBBDB *pDB, struct stat *pSt);

// Whether a stat shows the very file, unchanged, that an earlier one showed:
// device, inode, size and modification time. The change time is not
// compared: every open of a cache of secrets sets its mode again.
bool SameFile(const struct stat &a, const struct stat &b);

// Whether a file's modification time is older than the coarse clock's tick
// `before`: a later write then stamps a time of its own, so an unchanged
// stat proves the file unchanged. A file written within the tick may be
// written again with the same time.
bool OlderThan(const struct stat &st, const struct timespec &before);

}  // namespace drav::account
