/*
 * Gives back one take of each asked row that is held, going on past a failure so that later rows
 * are freed too.
 */
#include "core/lock/lock_internal.h"

namespace qlibc::lock {

int Release(QLIBLOCKENTRY *table, unsigned int bits) {
    int result = 0;
    // The low four bits carry the flock operation, not a row.
    bits &= ~0xFu;
    for (QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        if ((bits & row->bit) == 0 || row->fp == nullptr) continue;
        if (int code = ReleaseRow(row)) {
            QLIBC_ERR(code);
            result = -1;
        }
    }
    return result;
}

}  // namespace qlibc::lock

int QLIBCFileUnlock(unsigned int bits) {
    return qlibc::lock::Release(qlibc::lock::g_table, bits);
}
