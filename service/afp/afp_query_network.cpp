/*
 * Answers the configured AFP transports as a bit mask, read from afpd.conf under a shared lock: 1
 * for "-tcp", 2 for "-ddp", 3 for both.
 */
#include <cstring>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "drav_service.h"

namespace {

// The transports from the first line's words: the second "-tcp", the third "-ddp".
int Transports() {
    std::string line;
    if (qlibc::FirstLine("/usr/drav/etc/afpd.conf", &line, 255) == qlibc::FirstLineIs::kNoFile)
        return QLIBC_FAIL(QLIBC_E_OPEN);
    qlibc::SzListPtr words(QLIBCSzListAlloc(512));
    if (!words || QLIBCStrTok(line.c_str(), " \t\n", qlibc::InOut(words)) < 0) return -1;
    // The first word is not looked at, so three are needed: "x -tcp -ddp" gives 1 + 2 = 3, while
    // "x -tcp" gives -1.
    if (words->nItem <= 2) return -1;
    return (strcmp(QLIBCSzListGet(words.get(), 1), "-tcp") == 0 ? 1 : 0) +
           (strcmp(QLIBCSzListGet(words.get(), 2), "-ddp") == 0 ? 2 : 0);
}

}  // namespace

int DRAVAFPNetworkQuery(void) {
    qlibc::NamedLock lock(qlibc::kAppleLock, qlibc::LockMode::kShared, 5);
    if (!lock.Held()) return QLIBC_FAIL(QLIBC_E_LOCK);
    int rc = Transports();
    // Released by hand so that a failed unlock can be reported; that error then replaces the mask
    // already read.
    if (lock.Release() != 0) return QLIBC_FAIL(QLIBC_E_UNLOCK);
    return rc;
}
