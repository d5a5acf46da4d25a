#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/cxx/owners.h"
#include "core/cxx/pause.h"
#include "core/lock/lock_internal.h"

namespace {

using qlibc::lock::Attempt;

void ReleaseTaken(QLIBLOCKENTRY *table, uint32_t taken) {
    for (QLIBLOCKENTRY *row = table; row->bit != 0; ++row)
        if ((taken & row->bit) != 0 && row->fp != nullptr) (void)qlibc::lock::ReleaseRow(row);
}

// One pass over the table in its order; what it took is given back unless it got all.
Attempt TryOnce(QLIBLOCKENTRY *table, uint32_t bits, int op) {
    uint32_t taken = 0;
    uint32_t missing = bits;
    for (QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        if ((bits & row->bit) == 0) continue;
        if (row->fp != nullptr) {
            // A shared hold is no exclusive one, and waiting for the upgrade could
            // never succeed while this process holds the shared lock itself.
            if ((row->op & LOCK_SH) != 0 && (op & LOCK_EX) != 0) {
                ReleaseTaken(table, taken);
                return Attempt::kRefused;
            }
            ++row->refcount;
        } else {
            qlibc::Fd fd(open(row->path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.Ok()) continue;  // stays missing in this attempt
            qlibc::FilePtr fp(fdopen(fd.Get(), "r"));
            if (fp == nullptr) continue;
            const int lockFd = fd.Release();  // closed with the stream
            if (flock(lockFd, op) != 0) {
                ReleaseTaken(table, taken);
                return Attempt::kRetry;
            }
            row->fp = fp.release();  // the table's until the lock is given back
            row->refcount = 1;
            row->op = op;
        }
        taken |= row->bit;
        missing &= ~row->bit;
    }
    if (missing == 0) return Attempt::kHeld;
    ReleaseTaken(table, taken);
    return Attempt::kRetry;
}

}  // namespace

namespace qlibc::lock {

Attempt Retry(int timeout, const qlibc::FunctionRef<Attempt()> &once) {
    const long long limit = timeout * 100LL;  // hundredths of a second
    long long elapsed = 0;
    for (;;) {
        Attempt a = once();
        // Retries 50 ms apart while the elapsed time stays within the limit.
        if (a != Attempt::kRetry || (timeout != -1 && elapsed + 5 > limit)) return a;
        qlibc::PauseMs(50);
        elapsed += 5;
    }
}

int Take(QLIBLOCKENTRY *table, unsigned int bitsAndOp, int timeout) {
    if (CheckDirForTake(table) != 0) return -1;
    int op = static_cast<int>(bitsAndOp & 0xF);
    uint32_t bits = bitsAndOp & ~0xFu;
    if (timeout < -1) return QLIBC_FAIL(QLIBC_E_LOCK);
    // Only a shared or an exclusive take is a lock: LOCK_UN or no operation at all
    // would report a lock as held that nobody holds.
    if ((op & LOCK_UN) != 0 || (op & (LOCK_SH | LOCK_EX)) == 0 ||
        (op & (LOCK_SH | LOCK_EX)) == (LOCK_SH | LOCK_EX)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (Retry(timeout, [&] { return TryOnce(table, bits, op); }) == Attempt::kHeld) return 0;
    return QLIBC_FAIL(QLIBC_E_LOCK);
}

}  // namespace qlibc::lock

int QLIBCFileLock(unsigned int bitsAndOp, int timeout) {
    return qlibc::lock::Take(qlibc::lock::g_table, bitsAndOp, timeout);
}
