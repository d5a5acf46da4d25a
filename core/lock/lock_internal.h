// The process-wide table of named locks, shared by the lock modules.
#pragma once

#include "core/cxx/lock.h"
#include "core/cxx/log.h"

namespace qlibc {

namespace lock {

// The rows in table order, ended by a row with bit 0.
extern QLIBLOCKENTRY g_table[];

// Drops one take of a held row; the last take unlocks and closes the file.
// 0, or 0x0500 when the unlock or the close failed (the row is free afterwards).
int ReleaseRow(QLIBLOCKENTRY *row);

}  // namespace lock
}  // namespace qlibc
