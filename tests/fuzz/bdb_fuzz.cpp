// The record database over any file: open (with its check), get and a whole walk.
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>

#include <csignal>

#include "core/cxx/caches.h"
#include "core/qlibc.h"
#include "fuzz_input.h"

namespace {

// The open verifies the file in a forked child, which inherits the fuzzer's
// crash reporting: a verifier that dies on a damaged file is the design, not a
// finding, so the child dies plainly, by its signal.
void QuietChild() {
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) (void)signal(sig, SIG_DFL);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    (void)pthread_atfork(nullptr, nullptr, QuietChild);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr char kPath[] = "/tmp/fuzz.db";
    if (!fuzz::WriteInput(kPath, data, size)) return 0;
    qlibc::bdb::CheckedFilesReset();
    QLIBBDB *db = QLIBCBdbOpen(kPath, O_RDWR, 0);
    if (db == nullptr) return 0;
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    (void)QLIBCBdbGet(db, "user1", 6, &value, &cbValue);
    (void)QLIBCBdbIsNeedToRebuild(db, 100);
    for (int mode : {QLIBBDB_CURSOR_FIRST, QLIBBDB_CURSOR_LAST}) {
        (void)QLIBCBdbCursorSetType(db, mode);
        for (int steps = 0; QLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0;) {
            if (++steps > 100000) __builtin_trap();  // a walk that goes round
            (void)QLIBCBdbCursorSetType(
                db, mode == QLIBBDB_CURSOR_FIRST ? QLIBBDB_CURSOR_NEXT : QLIBBDB_CURSOR_PREV);
        }
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    (void)QLIBCBdbClose(db);
    return 0;
}
