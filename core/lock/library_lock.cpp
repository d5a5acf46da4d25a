// The library's own named locks: a table beside the C mask's, whose 28 names use
// every bit above the operation.
#include "core/lock/lock_internal.h"

namespace qlibc {
namespace lock {

QLIBLOCKENTRY g_libraryTable[] = {
    {nullptr, "/tmp/lock/lock_sched", kSchedLock, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

}  // namespace lock

int TakeLibraryLock(unsigned int bitsAndOp, int timeout) {
    return lock::Take(lock::g_libraryTable, bitsAndOp, timeout);
}

int ReleaseLibraryLock(unsigned int bits) {
    return lock::Release(lock::g_libraryTable, bits);
}

}  // namespace qlibc
