#include "core/lock/lock_internal.h"

int QLIBCFileLockCloseAll(void) {
    int result = 0;
    // No LOCK_UN: after a fork the lock belongs to the open file that the parent
    // shares, and unlocking here would take it from the parent.
    for (QLIBLOCKENTRY *row = qlibc::lock::g_table; row->bit != 0; ++row) {
        row->refcount = 0;
        row->op = 0;
        if (row->fp == nullptr) continue;
        if (fclose(row->fp) != 0) result = -1;
        row->fp = nullptr;
    }
    return result;
}
