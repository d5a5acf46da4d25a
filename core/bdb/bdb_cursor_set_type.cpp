/*
 * Stores a cursor mode in the handle without touching the engine; a mode outside the range is
 * refused and the old one stays.
 */
#include "core/bdb/bdb_internal.h"

int QLIBCBdbCursorSetType(QLIBBDB *pDb, int mode) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(mode >= QLIBBDB_CURSOR_SET && mode <= QLIBBDB_CURSOR_PREV,
                         "QLIBBDB_CURSOR_SET <= mode && mode <= QLIBBDB_CURSOR_PREV"))
        return -1;
    pDb->cursorMode = mode;
    return 0;
}
