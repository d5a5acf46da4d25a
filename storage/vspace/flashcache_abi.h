/*
 * The records that pass between the storage library and the flash-cache
 * library "/lib/libdravflashcache.so", which the library opens per operation.
 * C, so that a library of another build reads them the same way.
 */
#ifndef DRAV_FLASHCACHE_ABI_H
#define DRAV_FLASHCACHE_ABI_H

#include <stdint.h>

#define DRAV_FLASHCACHE_LIBRARY "/lib/libdravflashcache.so"

/* Search kinds of DRAV_FLASHCACHE_KEY. */
#define DRAV_FLASHCACHE_BY_SPACE_UUID 2 /* szFourth */
#define DRAV_FLASHCACHE_BY_REFERENCE 5  /* szFifth */
#define DRAV_FLASHCACHE_BY_DEVICE 6     /* szFourth: the cache layer's device */

typedef struct _tag_DRAV_FLASHCACHE_KEY_ {
    int kind;
    int reserved1;
    int reserved2;
    const char *szFourth;
    const char *szFifth;
} DRAV_FLASHCACHE_KEY;

/* One cache's configuration, a list node. */
typedef struct _tag_DRAV_FLASHCACHE_CONF_ {
    char szCacheName[64];
    char szCacheSpaceUUID[64]; /* the SSD-cache space that serves the cache */
    char szSpaceUUID[64];      /* the cached space */
    char szReference[257];     /* the cached space's reference */
    char szDiskList[512];      /* "%u-%u" locations of the SSDs, joined by "," */
    unsigned char identity[16];
    int mode;    /* 1: the cache keeps dirty blocks (write back) */
    int fUsable; /* the SSD array is not crashed */
    int fExists; /* the cache was made before and is loaded, not made anew */
    struct _tag_DRAV_FLASHCACHE_CONF_ *pNext;
} DRAV_FLASHCACHE_CONF;

/* A cache's status; its first word is the SSD device. */
typedef struct _tag_DRAV_FLASHCACHE_STAT_ {
    char szSSDDev[128];
    char szCacheName[64];
    int mode;
} DRAV_FLASHCACHE_STAT;

typedef struct _tag_DRAV_FLASHCACHE_CREATE_ {
    const char *szSSDSpace; /* the SSD-cache space's device */
    const char *szDev;      /* the device cached */
    int reserved;
    uint64_t cacheKiB;
    unsigned char identity[16];
} DRAV_FLASHCACHE_CREATE;

/* The entry points, by name; results below 0 are failures. */
typedef int (*DRAVFlashCacheConfigGetFn)(int, DRAV_FLASHCACHE_CONF **);
typedef void (*DRAVFlashCacheConfigFreeFn)(DRAV_FLASHCACHE_CONF *);
typedef int (*DRAVFlashCacheConfSearchFn)(const DRAV_FLASHCACHE_KEY *, DRAV_FLASHCACHE_CONF *,
                                          DRAV_FLASHCACHE_CONF **);
typedef int (*DRAVFlashCacheConfigSetFn)(const DRAV_FLASHCACHE_CONF *);
typedef int (*DRAVFlashCacheConfigDeleteFn)(const DRAV_FLASHCACHE_KEY *);
typedef int (*DRAVFlashCacheCreateFn)(const DRAV_FLASHCACHE_CREATE *, char *, int);
typedef int (*DRAVFlashCacheLoadFn)(const char *, const char *, char *, int);
typedef int (*DRAVFlashCacheUnloadFn)(const char *);
typedef int (*DRAVFlashCacheDestroyFn)(const char *);
typedef int (*DRAVFlashCacheDoSysctlsFn)(int, int, const char *, const char *);
typedef int (*DRAVFlashCacheStatGetFn)(const DRAV_FLASHCACHE_KEY *, DRAV_FLASHCACHE_STAT **, int,
                                       int);
typedef void (*DRAVFlashCacheStatFreeFn)(DRAV_FLASHCACHE_STAT **);
typedef int (*DRAVFlashCacheCountByMemSizeFn)(uint64_t, int, int, int, uint64_t *);
typedef int (*DRAVFlashCacheCacheSizeGetFn)(int, uint64_t *);

#endif /* DRAV_FLASHCACHE_ABI_H */
