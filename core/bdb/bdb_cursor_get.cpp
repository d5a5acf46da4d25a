/*
 * Reads one record through the engine's seq, at the position given by the handle's cursorMode, and
 * copies its key and value out to the caller. With fSkipInternal set, it reads on past internal
 * records until an ordinary one turns up or a read fails with -1.
 */
#include "core/bdb/bdb_internal.h"

#include <cerrno>

namespace {

unsigned EngineFlag(int mode) {
    switch (mode) {
        case QLIBBDB_CURSOR_SET:
            // On a B-tree this lands on the smallest key not below the given one, so the key
            // returned may differ.
            return R_CURSOR;
        case QLIBBDB_CURSOR_FIRST:
            return R_FIRST;
        case QLIBBDB_CURSOR_LAST:
            return R_LAST;
        case QLIBBDB_CURSOR_PREV:
            return R_PREV;
        default:
            return R_NEXT;
    }
}

// The mode that goes on from a skipped internal record in the same direction.
// A positioned read moves on forward: read again, it would return the same record.
int ModeAfterSkip(int mode) {
    switch (mode) {
        case QLIBBDB_CURSOR_SET:
        case QLIBBDB_CURSOR_FIRST:
            return QLIBBDB_CURSOR_NEXT;
        case QLIBBDB_CURSOR_LAST:
            return QLIBBDB_CURSOR_PREV;
        default:
            return mode;
    }
}

}  // namespace

int QLIBCBdbCursorGet(QLIBBDB *pDb, int fSkipInternal, void **ppKey, int *pcbKey, void **ppData,
                      int *pcbData) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr && pDb->db != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(ppKey != nullptr, "((void *)0) != ppKey") ||
        !QLIBC_CHECK_ARG(pcbKey != nullptr, "NULL != pcbKey") ||
        !QLIBC_CHECK_ARG(ppData != nullptr, "((void *)0) != ppData") ||
        !QLIBC_CHECK_ARG(pcbData != nullptr, "NULL != pcbData"))
        return -1;
    // Only a positioned read takes *ppKey as input; the other modes need no key beforehand.
    if (pDb->cursorMode == QLIBBDB_CURSOR_SET &&
        !QLIBC_CHECK_ARG(*ppKey != nullptr && *pcbKey > 0, "((void *)0) != *ppKey"))
        return -1;
    for (;;) {
        DBT key = {};
        DBT value = {};
        if (pDb->cursorMode == QLIBBDB_CURSOR_SET) (void)QLIBCBdbDbtSet(&key, *ppKey, *pcbKey);
        errno = 0;
        int r = pDb->db->seq(pDb->db, &key, &value, EngineFlag(pDb->cursorMode));
        if (qlibc::bdb::EngineResult(r, errno, "seq", QLIBC_E_DBEND, QLIBC_E_DBGET) != 0) return -1;
        if (QLIBCBdbDbtCopyout(&key, ppKey, pcbKey, 0) != 0 ||
            QLIBCBdbDbtCopyout(&value, ppData, pcbData, 1) != 0)
            return -1;
        if (!fSkipInternal || !qlibc::bdb::IsInternalKey(key.data, key.size)) return 0;
        // The new mode stays in the handle: FIRST becomes NEXT, and after SET the key just copied
        // over *ppKey is not searched for again.
        pDb->cursorMode = ModeAfterSkip(pDb->cursorMode);
    }
}
