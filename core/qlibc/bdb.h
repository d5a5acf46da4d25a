/* Record databases: B-tree files of byte-string keys whose values are stored
 * scrambled; keys that begin with "#" are internal records. Packed string lists. */
#ifndef QLIBC_BDB_H
#define QLIBC_BDB_H

#include "list.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Cursor modes of QLIBCBdbCursorGet. */
typedef enum {
    QLIBBDB_CURSOR_SET = 1,   /* the first record whose key is not below the given key */
    QLIBBDB_CURSOR_FIRST = 2, /* the first record */
    QLIBBDB_CURSOR_LAST = 3,  /* the last record */
    QLIBBDB_CURSOR_NEXT = 4,  /* the next record: the first one on a fresh handle */
    QLIBBDB_CURSOR_PREV = 5   /* the previous record */
} QLIBBDBCURSOR;

struct __db; /* the engine's handle, DB of <db_185.h> */

/* One open database. */
typedef struct _tag_QLIBBDB_ {
    struct __db *db;
    int cursorMode; /* a QLIBBDBCURSOR value; QLIBBDB_CURSOR_NEXT after opening */
} QLIBBDB;

/* flags: O_RDWR, or O_RDWR | O_CREAT; fDup 1 allows several records under one key. */
QLIBBDB *QLIBCBdbOpen(const char *szPath, int flags, int fDup);
int QLIBCBdbClose(QLIBBDB *pDb);
/* The value, unscrambled, in the growable buffer (*ppData, *pcbData); its length in *pcbData. */
int QLIBCBdbGet(QLIBBDB *pDb, const void *pKey, int cbKey, void **ppData, int *pcbData);
int QLIBCBdbSet(QLIBBDB *pDb, const void *pKey, int cbKey, const void *pData, int cbData);
int QLIBCBdbDelete(QLIBBDB *pDb, const void *pKey, int cbKey);
int QLIBCBdbCursorSetType(QLIBBDB *pDb, int mode);
/* fSkipInternal 1 skips the "#" records. In QLIBBDB_CURSOR_SET the key buffer gives
 * the position. -1 with 0xB500 when there is no further record. */
int QLIBCBdbCursorGet(QLIBBDB *pDb, int fSkipInternal, void **ppKey, int *pcbKey, void **ppData,
                      int *pcbData);
void QLIBCBdbFree(void *p);

int QLIBCBdbConfSyncTimeSet(QLIBBDB *pDb, int time);
/* The stored time, an int in a new buffer *ppTime that the caller frees. */
int QLIBCBdbConfSyncTimeGet(QLIBBDB *pDb, void **ppTime);
int QLIBCBdbIsNeedToRebuild(QLIBBDB *pDb, int time);
int QLIBCBdbFileSyncTimeSet(QLIBBDB *pDb, const char *szFileName);
int QLIBCBdbDeprecatedSet(QLIBBDB *pDb, int value);
/* The stored mark; 1 also when the open file has been replaced or removed, since the
 * mark that its builder wrote may not yet be visible through this handle. */
int QLIBCBdbDeprecatedGet(QLIBBDB *pDb);

/* The engine's key/value descriptors, for code that includes <db_185.h> first. */
#ifdef _DB_185_H_
int QLIBCBdbDbtSet(DBT *pDbt, const void *pData, int cbData);
/* Copies a fetched record into the growable buffer (unscrambled with fDecode). 0, or -1. */
int QLIBCBdbDbtCopyout(const DBT *pDbt, void **ppData, int *pcbData, int fDecode);
/* Scrambles or unscrambles the value into pData (zero-filled first), its length in *pcbData. */
int QLIBCBdbDbtEncode(const DBT *pDbt, void *pData, int *pcbData);
#endif

/* Packed string lists: the list block stored byte for byte as one value. */
void *QLIBCListDBPack(QLIBSZLIST *pList, int cbSize);
QLIBSZLIST *QLIBCListDBUnpack(const void *pValue, int cbValue);
/* Stores the list under its name upper-cased, behind "#" when fInternal. 0, or -1. */
int QLIBCListDBSetEx(QLIBBDB *pDb, const char *szName, QLIBSZLIST *pList, int fInternal);
int QLIBCListDBSet(QLIBBDB *pDb, const char *szName, QLIBSZLIST *pList);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_BDB_H */
