/* String hashes: one heap block holding the slots and the strings. */
#ifndef QLIBC_HASH_H
#define QLIBC_HASH_H

#include "list.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/*
 * A slot is occupied (key set), removed (key NULL, value still set) or never
 * used (both NULL). Callers may walk the slots and change value bytes in place
 * as long as the length stays.
 */
typedef struct {
    char *key;
    char *value;
} QLIBSZHASHSLOT;

/* One heap block: this header, nSlot slots, then the string area of cbData bytes. */
typedef struct {
    int cbData;            /* size of the string area in bytes */
    int cbFree;            /* bytes of the string area not yet used */
    int nSlot;             /* number of slots; 31 in a new hash */
    int nItem;             /* number of keys present */
    char *pStrNext;        /* first free byte of the string area */
    QLIBSZHASHSLOT slot[]; /* in slot order, the order of enumeration */
} QLIBSZHASH;

QLIBSZHASH *QLIBCSzHashAlloc(int cbData);
void QLIBCSzHashFree(QLIBSZHASH *pHash);
char *QLIBCSzHashGetValue(const QLIBSZHASH *pHash, const char *szKey);
int QLIBCSzHashSetValue(QLIBSZHASH **ppHash, const char *szKey, const char *szValue);
char *QLIBCSzHashRemoveKey(QLIBSZHASH *pHash, const char *szKey);
void QLIBCSzHashRemoveAll(QLIBSZHASH *pHash);
int QLIBCSzHashEnumKey(const QLIBSZHASH *pHash, QLIBSZLIST **ppList);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_HASH_H */
