#include "core/lock/lock_internal.h"

int QLIBCFileUnlock(unsigned int bits) {
    int result = 0;
    bits &= ~0xFu;
    for (QLIBLOCKENTRY *row = qlibc::lock::g_table; row->bit != 0; ++row) {
        if ((bits & row->bit) == 0 || row->fp == nullptr) continue;
        if (int code = qlibc::lock::ReleaseRow(row)) {
            QLIBC_ERR(code);
            result = -1;
        }
    }
    return result;
}
