// The process-wide table of named locks, shared by the lock modules.
#pragma once

#include "core/cxx/function_ref.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"

namespace qlibc {

namespace lock {

// The rows in table order, ended by a row with bit 0.
extern QLIBLOCKENTRY g_table[];
// The library's own locks (core/cxx/lock.h), the same kind of rows with bits of
// their own.
extern QLIBLOCKENTRY g_libraryTable[];

// One try at a lock: taken, busy (worth another try) or refused for good.
enum class Attempt { kHeld, kRetry, kRefused };
// The first try at once, then one every 50 ms while timeout seconds (-1: without
// limit) have not passed; the last try's answer.
Attempt Retry(int timeout, const qlibc::FunctionRef<Attempt()> &once);

// The lock directory and the lock files of one table, made where missing; 0 or -1
// with 0x0C00 or 0x0900.
int CheckDir(const QLIBLOCKENTRY *table);
// The same check before a take: skipped while the directory is as a whole
// check last found it.
int CheckDirForTake(const QLIBLOCKENTRY *table);
// Whether the directory stands as that check last found it, by the notices
// read at `now` (qlibc::watch::Now()): no stat.
bool DirQuietAt(const QLIBLOCKENTRY *table, unsigned long now);
// A take of bits of one table as QLIBCFileLock describes it; 0 or -1 with 0x0400.
// *pNotices (when given): qlibc::watch::Now() read after the take, while the
// lock was held; 0 when the take read none. *pDenied (when given): whether
// it failed at once because a lock file is root's alone and this process, an
// account that cannot become root, may not open it.
int Take(QLIBLOCKENTRY *table, unsigned int bitsAndOp, int timeout,
         unsigned long *pNotices = nullptr, bool *pDenied = nullptr);
// Drops one take of every held row of the table whose bit is asked; 0, or -1 with
// 0x0500.
int Release(QLIBLOCKENTRY *table, unsigned int bits);
// Closes the table's open lock files without unlocking; 0, or -1 when a close failed.
int CloseTable(QLIBLOCKENTRY *table);

// Drops one take of a held row; the last take unlocks the file and closes it,
// or keeps it open for the next take while its path is watched.
// 0, or 0x0500 when the unlock or the close failed (the row is free afterwards).
int ReleaseRow(QLIBLOCKENTRY *row);

// A row's lock file kept open between takes: opened after its path was
// watched and `mark` read (qlibc::watch::Now()), so that while no notice came
// since, the path still names the file and a take needs neither open nor
// stat. `fp` while the row is free; while it is held the row's own.
struct KeptFile {
    FilePtr fp;
    bool watched = false;
    unsigned long mark = 0;
};
KeptFile &KeptOf(const QLIBLOCKENTRY *row);
// Closes the kept file of a free row (no unlock: it holds no lock).
void DropKept(const QLIBLOCKENTRY *row);

}  // namespace lock
}  // namespace qlibc
