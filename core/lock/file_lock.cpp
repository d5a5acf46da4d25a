#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <pthread.h>

#include <map>

#include "core/cxx/euid.h"
#include "core/cxx/owners.h"
#include "core/cxx/pause.h"
#include "core/cxx/watch.h"
#include "core/lock/lock_internal.h"

namespace {

using qlibc::lock::Attempt;
using qlibc::lock::KeptFile;

std::map<const QLIBLOCKENTRY *, KeptFile> g_kept;

// A forked child shares the open files of the parent's kept ones: a lock it
// took on one would be the parent's lock, and unlocking it would free the
// parent's. It closes them (a close takes no lock away while the parent
// holds the file open).
void CloseKeptInChild() {
    for (auto &[row, kept] : g_kept) kept = KeptFile{};
}

// The kept files of every asked row locked, the notices read then: the take
// when the lock directory and every file's path are as when they were
// opened; else nothing taken (the files stay kept for the check that follows).
bool TryKept(QLIBLOCKENTRY *table, uint32_t bits, int op, unsigned long *pNotices) {
    if (g_kept.empty()) return false;
    for (QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        if ((bits & row->bit) == 0) continue;
        auto it = g_kept.find(row);
        if (row->fp != nullptr || it == g_kept.end() || it->second.fp == nullptr ||
            !it->second.watched)
            return false;
    }
    auto unlockTaken = [&](const QLIBLOCKENTRY *upTo) {
        for (QLIBLOCKENTRY *row = table; row != upTo; ++row)
            if ((bits & row->bit) != 0) (void)flock(fileno(g_kept[row].fp.get()), LOCK_UN);
    };
    QLIBLOCKENTRY *row = table;
    for (; row->bit != 0; ++row) {
        if ((bits & row->bit) == 0) continue;
        if (flock(fileno(g_kept[row].fp.get()), op) != 0) {
            unlockTaken(row);
            return false;
        }
    }
    const unsigned long now = qlibc::watch::Now();
    bool quiet = qlibc::lock::DirQuietAt(table, now);
    for (QLIBLOCKENTRY *r = table; quiet && r->bit != 0; ++r)
        if ((bits & r->bit) != 0) quiet = g_kept[r].mark == now;
    if (!quiet) {
        unlockTaken(row);
        return false;
    }
    for (QLIBLOCKENTRY *r = table; r->bit != 0; ++r) {
        if ((bits & r->bit) == 0) continue;
        KeptFile &kept = g_kept[r];
        r->fp = kept.fp.release();  // the row's while it is held
        r->refcount = 1;
        r->op = op;
    }
    if (pNotices != nullptr) *pNotices = now;
    return true;
}

void ReleaseTaken(QLIBLOCKENTRY *table, uint32_t taken) {
    for (QLIBLOCKENTRY *row = table; row->bit != 0; ++row)
        if ((taken & row->bit) != 0 && row->fp != nullptr) (void)qlibc::lock::ReleaseRow(row);
}

// A lock file for a take. The files are root's alone, so that no account can
// hold one against root: a process that runs as a user but may become root
// again (its real or saved uid is root's) opens it as root; -1 with EACCES
// for an account that cannot.
int OpenLockFile(const char *szPath) {
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES || geteuid() == 0) return fd;
    uid_t real, effective, saved;
    if (getresuid(&real, &effective, &saved) != 0 || (real != 0 && saved != 0)) {
        errno = EACCES;
        return -1;
    }
    const qlibc::RootEuid root;
    if (!root.Root()) {
        errno = EACCES;
        return -1;
    }
    return open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// One pass over the table in its order; what it took is given back unless it got all.
Attempt TryOnce(QLIBLOCKENTRY *table, uint32_t bits, int op, bool *pDenied) {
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
            // Watched before it is opened: a later change of the path is told.
            KeptFile &kept = qlibc::lock::KeptOf(row);
            qlibc::lock::DropKept(row);
            kept.watched = qlibc::watch::Add(row->path);
            kept.mark = qlibc::watch::Now();
            qlibc::Fd fd(OpenLockFile(row->path));
            if (!fd.Ok() && errno == EACCES) {
                // Never this process's to hold: no retry can change that.
                *pDenied = true;
                ReleaseTaken(table, taken);
                return Attempt::kRefused;
            }
            if (!fd.Ok() && (errno == EMFILE || errno == ENFILE)) {
                // No descriptor comes free while this process waits.
                ReleaseTaken(table, taken);
                return Attempt::kRefused;
            }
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

KeptFile &KeptOf(const QLIBLOCKENTRY *row) {
    static const bool registered = pthread_atfork(nullptr, nullptr, CloseKeptInChild) == 0;
    KeptFile &kept = g_kept[row];
    // Without the handler no file is kept past its release.
    if (!registered) kept.watched = false;
    return kept;
}

void DropKept(const QLIBLOCKENTRY *row) {
    auto it = g_kept.find(row);
    if (it != g_kept.end()) it->second.fp.reset();
}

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

int Take(QLIBLOCKENTRY *table, unsigned int bitsAndOp, int timeout, unsigned long *pNotices,
         bool *pDenied) {
    if (pNotices != nullptr) *pNotices = 0;
    bool denied = false;
    if (pDenied == nullptr) pDenied = &denied;
    *pDenied = false;
    int op = static_cast<int>(bitsAndOp & 0xF);
    uint32_t bits = bitsAndOp & ~0xFu;
    const bool valid = timeout >= -1 && (op & LOCK_UN) == 0 && (op & (LOCK_SH | LOCK_EX)) != 0 &&
                       (op & (LOCK_SH | LOCK_EX)) != (LOCK_SH | LOCK_EX);
    if (valid && TryKept(table, bits, op, pNotices)) return 0;
    if (CheckDirForTake(table) != 0) return -1;
    if (timeout < -1) return QLIBC_FAIL(QLIBC_E_LOCK);
    // Only a shared or an exclusive take is a lock: LOCK_UN or no operation at all
    // would report a lock as held that nobody holds.
    if ((op & LOCK_UN) != 0 || (op & (LOCK_SH | LOCK_EX)) == 0 ||
        (op & (LOCK_SH | LOCK_EX)) == (LOCK_SH | LOCK_EX)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (Retry(timeout, [&] { return TryOnce(table, bits, op, pDenied); }) == Attempt::kHeld)
        return 0;
    return QLIBC_FAIL(QLIBC_E_LOCK);
}

}  // namespace qlibc::lock

int QLIBCFileLock(unsigned int bitsAndOp, int timeout) {
    return qlibc::lock::Take(qlibc::lock::g_table, bitsAndOp, timeout);
}
