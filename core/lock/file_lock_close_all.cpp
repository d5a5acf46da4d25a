#include "core/lock/lock_internal.h"

namespace qlibc::lock {

int CloseTable(QLIBLOCKENTRY *table) {
    int result = 0;
    // No LOCK_UN: after a fork the lock belongs to the open file that the parent
    // shares, and unlocking here would take it from the parent.
    for (QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        DropKept(row);
        KeptOf(row).watched = false;
        row->refcount = 0;
        row->op = 0;
        if (row->fp == nullptr) continue;
        if (fclose(row->fp) != 0) result = -1;
        row->fp = nullptr;
    }
    return result;
}

}  // namespace qlibc::lock

int QLIBCFileLockCloseAll(void) {
    // The library's own locks too: a forked child holds none of the parent's.
    int result = qlibc::lock::CloseTable(qlibc::lock::g_table);
    if (qlibc::lock::CloseTable(qlibc::lock::g_libraryTable) != 0) result = -1;
    return result;
}
