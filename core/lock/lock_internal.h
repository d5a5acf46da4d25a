// The process-wide table of named locks, shared by the lock modules.
#pragma once

#include "core/cxx/log.h"

namespace qlibc {

// For a forked child that runs on without exec: closes every lock file of the table
// without unlocking, so that the child neither holds nor can release the parent's
// locks (a flock lock belongs to the open file that parent and child share).
void CloseNamedLockFiles();

namespace lock {

// The rows in table order, ended by a row with bit 0.
extern QLIBLOCKENTRY g_table[];

// Drops one take of a held row; the last take unlocks and closes the file.
// 0, or 0x0500 when the unlock or the close failed (the row is free afterwards).
int ReleaseRow(QLIBLOCKENTRY *row);

}  // namespace lock
}  // namespace qlibc
