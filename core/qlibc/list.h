/* String lists: one heap block holding the item table and the strings. */
#ifndef QLIBC_LIST_H
#define QLIBC_LIST_H

#include <stdint.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Sort modes of a list. */
#define QLIBC_SZLIST_UNSORTED 0x0   /* items stay where they are put */
#define QLIBC_SZLIST_SORT_BYTE 0x1  /* kept in byte order (strcmp) */
#define QLIBC_SZLIST_SORT_CASE 0x10 /* kept in caseless order (QLIBCUnicodeUTF8StrCaseCmp) */

/* Flag of QLIBCSzListOr and QLIBCSzListAnd: build the result in a new list. */
#define QLIBC_SZLIST_NEW 0x1000

/*
 * One heap block: this header of six 32-bit words, the item table growing
 * upward after it, free space, and the strings packed downward from the end.
 * Item and string positions are 32-bit byte offsets from the start of the block,
 * so the block is position-independent and its byte accounting is that of the
 * stored form: 4 bytes per item. Read items with QLIBCSzListGet; nItem may be
 * read directly.
 */
typedef struct {
    int cbSize;           /* size of the block in bytes, at least 512 */
    int nItem;            /* number of items */
    int cbFree;           /* free bytes between the item table and the lowest string */
    int sortMode;         /* QLIBC_SZLIST_UNSORTED, _SORT_BYTE or _SORT_CASE */
    uint32_t offStrFloor; /* offset of the lowest string byte in use; cbSize when none */
    uint32_t offEmpty;    /* offset of the last byte, always 0: the shared empty string */
    uint32_t offItem[];   /* nItem offsets of the items' strings; fillers hold offEmpty */
} QLIBSZLIST;

QLIBSZLIST *QLIBCSzListAlloc(int cbSize);
void QLIBCSzListFree(QLIBSZLIST *pList);
const char *QLIBCSzListGet(const QLIBSZLIST *pList, int index);
int QLIBCSzListInsert(QLIBSZLIST **ppList, int index, const char *sz);
int QLIBCSzListPush(QLIBSZLIST **ppList, const char *sz);
int QLIBCSzListUnshift(QLIBSZLIST **ppList, const char *sz);
const char *QLIBCSzListRemove(QLIBSZLIST *pList, int index);
const char *QLIBCSzListPop(QLIBSZLIST *pList);
const char *QLIBCSzListShift(QLIBSZLIST *pList);
void QLIBCSzListRemoveAll(QLIBSZLIST *pList);
int QLIBCSzListSet(QLIBSZLIST **ppList, int index, const char *sz);
int QLIBCSzListFind(const QLIBSZLIST *pList, const char *sz);
int QLIBCSzListCaseFind(const QLIBSZLIST *pList, const char *sz);
/* 0, or -1: a NULL list (nothing done), an unknown mode (0x0D00), or items that
 * cannot be compared caselessly (0x8000; the list is still sorted, those items last). */
int QLIBCSzListSort(QLIBSZLIST *pList, int mode);
int QLIBCSzListJoin(const QLIBSZLIST *pList, const char *szSep, char **ppBuf, int *pcbBuf);
QLIBSZLIST *QLIBCSzListExpand(QLIBSZLIST *pList);
QLIBSZLIST *QLIBCSzListOr(QLIBSZLIST **ppList, const QLIBSZLIST *pOther, int flags);
/* The intersection only removes items, so it takes the list itself: in place (flags 0)
 * the result is pList, whose block stays where it is. */
QLIBSZLIST *QLIBCSzListAnd(QLIBSZLIST *pList, const QLIBSZLIST *pOther, int flags);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_LIST_H */
