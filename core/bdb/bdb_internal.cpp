/*
 * Holds what the record operations share: a count of writes, the mapping of engine failures to
 * library codes, the value scrambler and records of one int. The scrambler's tables are built at
 * the first use and serve the whole process until ScramblerReset wipes them. Int records go
 * through QLIBCBdbSet and QLIBCBdbGet, so they are scrambled like other values.
 */
#include "core/bdb/bdb_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cipher/cipher_internal.h"
#include "core/cxx/owners.h"

namespace qlibc::bdb {
namespace {

bool g_scramblerReady = false;
cipher::Rotor g_scrambler;
unsigned long g_writesAsked = 0;

}  // namespace

void NoteWrite() {
    ++g_writesAsked;
}

unsigned long WritesAsked() {
    return g_writesAsked;
}

// ENOSPC gives QLIBC_E_NOSPACE whatever the operation, while an errno not named here, such as
// EINVAL, gives the caller's own code, for a put QLIBC_E_DBPUT.
int EngineCode(int err, int other) {
    switch (err) {
        case EIO:
            return QLIBC_E_IO;
        case EINTR:
            return QLIBC_E_INTR;
        case ENOSPC:
            return QLIBC_E_NOSPACE;
        case EROFS:
            return QLIBC_E_ROFS;
        default:
            return other;
    }
}

int EngineResult(int r, int err, const char *szOp, int notFound, int other,
                 std::source_location where) {
    if (r == RET_SUCCESS) return 0;
    if (r == RET_SPECIAL) {
        ErrAt(notFound, where);
        return -1;
    }
    errno = err;  // for %m
    LogAt(where, LOG_ERR, "errno=%d/%m, db->%s failed.", err, szOp);
    ErrAt(EngineCode(err, other), where);
    return -1;
}

bool Scramble(const void *pIn, void *pOut, size_t n) {
    if (!g_scramblerReady) {
        // A failed set-up leaves the flag false, so the next call tries again.
        if (!cipher::RotorInit(cipher::KeyUse::kBdb, &g_scrambler)) return false;
        g_scramblerReady = true;
    }
    cipher::RotorApply(g_scrambler, static_cast<const uint8_t *>(pIn), static_cast<uint8_t *>(pOut),
                       n);
    return true;
}

void ScramblerReset() {
    // Unlike a plain memset, this wipe of the key tables is not optimised away.
    explicit_bzero(&g_scrambler, sizeof(g_scrambler));
    g_scramblerReady = false;
}

int IntRecordSet(QLIBBDB *pDb, const char *szKey, int cbKey, int value) {
    return QLIBCBdbSet(pDb, szKey, cbKey, &value, sizeof(value));
}

int IntRecordGet(QLIBBDB *pDb, const char *szKey, int cbKey, int *pValue) {
    MallocPtr<void> data;
    int cbData = 0;
    if (QLIBCBdbGet(pDb, szKey, cbKey, InOut(data), &cbData) != 0) return -1;
    int result = 0;
    // On a wrong length *pValue keeps what the caller had in it.
    if (cbData != static_cast<int>(sizeof(int))) {
        QLIBC_LOG(LOG_ERR, "%s holds %d bytes, not an int", szKey, cbData);
        QLIBC_ERR(QLIBC_E_BADTEXT);
        result = -1;
    } else {
        memcpy(pValue, data.get(), sizeof(int));
    }
    return result;
}

}  // namespace qlibc::bdb
