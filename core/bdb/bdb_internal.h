// Helpers shared by the record-database operations.
#pragma once

// The engine's header first: it makes core/qlibc/bdb.h declare the descriptor helpers.
#include <db_185.h>

#include <cstddef>
#include <cstdint>

#include "core/cxx/bdb.h"
#include "core/cxx/caches.h"
#include "core/cxx/log.h"

namespace qlibc::bdb {

// Keys that begin with '#' are the store's internal records.
inline bool IsInternalKey(const void *pKey, size_t cbKey) {
    return cbKey > 0 && static_cast<const char *>(pKey)[0] == '#';
}

// The library code of an engine failure: the named errno values, else `other`.
int EngineCode(int err, int other);

// The outcome of an engine call that returned r with errno err: 0 on success;
// -1 with notFound recorded when it found nothing (RET_SPECIAL); else -1 after
// "errno=%d/%m, db->OP failed." and the errno's code, both at the caller's place.
int EngineResult(int r, int err, const char *szOp, int notFound, int other,
                 std::source_location where = std::source_location::current());

// The value scrambler: the rotor under the record database's own key, set up at
// the first use of the process and kept. false when the key cannot be derived.
bool Scramble(const void *pIn, void *pOut, size_t n);

// Counts a write or deletion for WritesAsked, before it is made.
void NoteWrite();

// Internal records that hold one int. Set: 0 or -1. Get: 0, or -1 (absent: 0x2000).
int IntRecordSet(QLIBBDB *pDb, const char *szKey, int cbKey, int value);
int IntRecordGet(QLIBBDB *pDb, const char *szKey, int cbKey, int *pValue);

inline constexpr char kConfSyncTimeKey[] = "#DRAV@SYNC@TIME";
inline constexpr int kConfSyncTimeKeyLen = 15;  // without its NUL
inline constexpr char kDeprecatedKey[] = "#DRAV@DEPRECATED";
inline constexpr int kDeprecatedKeyLen = 17;  // with its NUL
static_assert(sizeof(kConfSyncTimeKey) == kConfSyncTimeKeyLen + 1);
static_assert(sizeof(kDeprecatedKey) == kDeprecatedKeyLen);

}  // namespace qlibc::bdb
