/*
 * A stand-in for the flash-cache library. It answers from "/tmp/flashcache_stub.state"
 * (lines "Name=value": an entry point's result, or "Stat", "CreateDev", "LoadDev",
 * "Allowed", "Used") and keeps its configurations in "/tmp/flashcache_stub.conf",
 * one per line: name|cache space UUID|space UUID|reference|disk list|mode|usable|exists.
 * Every call appends its name and arguments, tab-separated, to
 * "/tmp/flashcache_stub.calls". Built with FLASHCACHE_STUB_WITHOUT_COUNT it lacks
 * DRAVFlashCacheCountByMemSize.
 */
#define _GNU_SOURCE
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/support/stub_state.h"

#include "storage/vspace/flashcache_abi.h"

/* Simulates a flash cache through three text files, so a test can set the results beforehand and
   read the calls afterwards. No state is kept in memory between calls: each configuration call
   reads the file into a fresh linked list, and set and delete write the whole list back. Create,
   load, unload and destroy only log and answer, and they leave the stored configurations alone.
   Results come from the state file at the time of the call, so a test can change them between two
   calls. */
#define STATE_FILE "/tmp/flashcache_stub.state"
#define CONF_FILE "/tmp/flashcache_stub.conf"
#define CALLS_FILE "/tmp/flashcache_stub.calls"

static int StateGet(const char *name, char *value, size_t room) {
    return StubStateGet(STATE_FILE, name, value, room);
}

/* The default applies only when the name has no value in the state file. A value that does not
   start with a decimal number reads as 0, not as the default. */
static long long Result(const char *name, long long dflt) {
    char value[64];
    return StateGet(name, value, sizeof(value)) ? strtoll(value, NULL, 10) : dflt;
}

/* Opening in append mode and closing again on each call keeps the lines in call order and on disk
   even if the process dies later. The first tab is written here, so a format must hold only the
   tabs between its own arguments. A log that cannot be opened drops the line silently. */
static void Log(const char *name, const char *fmt, ...) {
    FILE *fp = fopen(CALLS_FILE, "ae");
    va_list ap;
    if (fp == NULL) return;
    fputs(name, fp);
    if (fmt != NULL) {
        fputc('\t', fp);
        va_start(ap, fmt);
        vfprintf(fp, fmt, ap);
        va_end(ap);
    }
    fputc('\n', fp);
    fclose(fp);
}

/* Passing a null pointer to "%s" is undefined, so arguments that may be null go through here
   before they are logged. */
static const char *Or(const char *s) {
    return s != NULL ? s : "(null)";
}

/* Copies the text up to the next "|" and moves the cursor past it. From "a|b" the calls give "a",
   then "b", then empty strings, since the cursor stays on the terminator; a short line thus leaves
   its last fields empty or 0. Text too long for the buffer is cut, but the cursor still skips the
   whole field. */
static void Field(char **p, char *out, size_t room) {
    char *end = strchr(*p, '|');
    size_t n = end != NULL ? (size_t)(end - *p) : strlen(*p);
    snprintf(out, room, "%.*s", (int)n, *p);
    *p += n + (end != NULL ? 1 : 0);
}

/* The caller owns the returned list, which is in file order. A missing file and an empty one both
   give NULL. */
static DRAV_FLASHCACHE_CONF *ReadConfs(void) {
    FILE *fp = fopen(CONF_FILE, "re");
    DRAV_FLASHCACHE_CONF *head = NULL, **tail = &head;
    char line[2048], num[16];
    if (fp == NULL) return NULL;
    while (fgets(line, sizeof(line), fp) != NULL) {
        DRAV_FLASHCACHE_CONF *c = calloc(1, sizeof(*c));
        char *p = line;
        line[strcspn(line, "\n")] = '\0';
        Field(&p, c->szCacheName, sizeof(c->szCacheName));
        Field(&p, c->szCacheSpaceUUID, sizeof(c->szCacheSpaceUUID));
        Field(&p, c->szSpaceUUID, sizeof(c->szSpaceUUID));
        Field(&p, c->szReference, sizeof(c->szReference));
        Field(&p, c->szDiskList, sizeof(c->szDiskList));
        Field(&p, num, sizeof(num));
        c->mode = atoi(num);
        Field(&p, num, sizeof(num));
        c->fUsable = atoi(num);
        Field(&p, num, sizeof(num));
        c->fExists = atoi(num);
        *tail = c;
        /* The tail points at the last link, so appending needs no special case for the first node,
           and calloc has already ended the chain with a null link. */
        tail = &c->pNext;
    }
    fclose(fp);
    return head;
}

/* Opening truncates the file, so the list must hold every configuration that is to survive. The
   field order must stay that of ReadConfs. The list is still the caller's to free. */
static void WriteConfs(const DRAV_FLASHCACHE_CONF *list) {
    FILE *fp = fopen(CONF_FILE, "we");
    if (fp == NULL) return;
    for (; list != NULL; list = list->pNext)
        fprintf(fp, "%s|%s|%s|%s|%s|%d|%d|%d\n", list->szCacheName, list->szCacheSpaceUUID,
                list->szSpaceUUID, list->szReference, list->szDiskList, list->mode, list->fUsable,
                list->fExists);
    fclose(fp);
}

/* Each kind reads its own key member, and any other kind matches nothing. */
static int Matches(const DRAV_FLASHCACHE_KEY *key, const DRAV_FLASHCACHE_CONF *c) {
    if (key->kind == DRAV_FLASHCACHE_BY_REFERENCE)
        return key->szFifth != NULL && strcmp(key->szFifth, c->szReference) == 0;
    if (key->kind == DRAV_FLASHCACHE_BY_SPACE_UUID)
        return key->szFourth != NULL && strcmp(key->szFourth, c->szSpaceUUID) == 0;
    return 0;
}

void DRAVFlashCacheConfigFree(DRAV_FLASHCACHE_CONF *list) {
    Log("DRAVFlashCacheConfigFree", NULL);
    while (list != NULL) {
        DRAV_FLASHCACHE_CONF *next = list->pNext;
        free(list);
        list = next;
    }
}

/* The list is handed over whatever the result is, so even a call told to fail can leave the caller
   with a list to free. */
int DRAVFlashCacheConfigGet(int which, DRAV_FLASHCACHE_CONF **pp) {
    Log("DRAVFlashCacheConfigGet", "%d", which);
    *pp = ReadConfs();
    return (int)Result("DRAVFlashCacheConfigGet", 0);
}

/* The match is a pointer into the caller's list, valid only until that list is freed. Without a
   match, the output is not written. */
int DRAVFlashCacheConfSearch(const DRAV_FLASHCACHE_KEY *key, DRAV_FLASHCACHE_CONF *list,
                             DRAV_FLASHCACHE_CONF **found) {
    Log("DRAVFlashCacheConfSearch", "%d\t%s\t%s", key->kind, Or(key->szFourth), Or(key->szFifth));
    for (; list != NULL; list = list->pNext)
        if (Matches(key, list)) {
            *found = list;
            return 1;
        }
    return 0;
}

/* Inserts or replaces by cache name. */
int DRAVFlashCacheConfigSet(const DRAV_FLASHCACHE_CONF *conf) {
    DRAV_FLASHCACHE_CONF *list = ReadConfs(), *c, copy = *conf;
    int replaced = 0;
    Log("DRAVFlashCacheConfigSet", "%s\t%s\t%s\t%s\t%s\t%d", conf->szCacheName,
        conf->szCacheSpaceUUID, conf->szSpaceUUID, conf->szReference, conf->szDiskList,
        conf->fUsable);
    /* A negative result leaves the configuration file as it was. */
    if (Result("DRAVFlashCacheConfigSet", 0) < 0) {
        DRAVFlashCacheConfigFree(list);
        return -1;
    }
    for (c = list; c != NULL; c = c->pNext)
        if (strcmp(c->szCacheName, conf->szCacheName) == 0) {
            /* The copied struct carries the caller's own link, so it takes the node's link first;
               otherwise the rest of the list would be lost. */
            copy.pNext = c->pNext;
            *c = copy;
            replaced = 1;
        }
    if (!replaced) {
        c = calloc(1, sizeof(*c));
        *c = copy;
        /* A new configuration goes to the front and so becomes the first line of the file. */
        c->pNext = list;
        list = c;
    }
    WriteConfs(list);
    /* Freed by hand, as DRAVFlashCacheConfigFree would add a line of its own to the call log. */
    while (list != NULL) {
        c = list->pNext;
        free(list);
        list = c;
    }
    return 0;
}

/* Removes each match, not just the first, and rewrites the file whatever result is set for the
   call. */
int DRAVFlashCacheConfigDelete(const DRAV_FLASHCACHE_KEY *key) {
    DRAV_FLASHCACHE_CONF *list = ReadConfs(), **pp = &list, *c;
    Log("DRAVFlashCacheConfigDelete", "%d\t%s\t%s", key->kind, Or(key->szFourth), Or(key->szFifth));
    /* Walking by the address of the link lets the head be unlinked like any other node. After a
       removal the link stays put, since it already leads to the next node. */
    while (*pp != NULL) {
        if (Matches(key, *pp)) {
            c = *pp;
            *pp = c->pNext;
            free(c);
        } else {
            pp = &(*pp)->pNext;
        }
    }
    WriteConfs(list);
    while (list != NULL) {
        c = list->pNext;
        free(list);
        list = c;
    }
    return (int)Result("DRAVFlashCacheConfigDelete", 0);
}

int DRAVFlashCacheCreate(const DRAV_FLASHCACHE_CREATE *req, char *out, int room) {
    char dev[128] = "/dev/mapper/cachedev";
    Log("DRAVFlashCacheCreate", "%s\t%s\t%" PRIu64, Or(req->szSSDSpace), Or(req->szDev),
        req->cacheKiB);
    /* The return value is ignored, so the preset device name stands only if the lookup leaves the
       buffer untouched when there is no entry. */
    StateGet("CreateDev", dev, sizeof(dev));
    snprintf(out, (size_t)room, "%s", dev);
    return (int)Result("DRAVFlashCacheCreate", 0);
}

int DRAVFlashCacheLoad(const char *name, const char *dev, char *out, int room) {
    char cache[128] = "/dev/mapper/cachedev";
    Log("DRAVFlashCacheLoad", "%s\t%s", Or(name), Or(dev));
    StateGet("LoadDev", cache, sizeof(cache));
    snprintf(out, (size_t)room, "%s", cache);
    return (int)Result("DRAVFlashCacheLoad", 0);
}

int DRAVFlashCacheUnload(const char *dev) {
    Log("DRAVFlashCacheUnload", "%s", Or(dev));
    return (int)Result("DRAVFlashCacheUnload", 0);
}

int DRAVFlashCacheDestroy(const char *name) {
    Log("DRAVFlashCacheDestroy", "%s", Or(name));
    return (int)Result("DRAVFlashCacheDestroy", 0);
}

int DRAVFlashCacheDoSysctls(int what, int value, const char *name, const char *dev) {
    Log("DRAVFlashCacheDoSysctls", "%d\t%d\t%s\t%s", what, value, Or(name), Or(dev));
    return (int)Result("DRAVFlashCacheDoSysctls", 0);
}

/* "Stat" is "layer device|SSD device|cache name|mode". */
int DRAVFlashCacheStatGet(const DRAV_FLASHCACHE_KEY *key, DRAV_FLASHCACHE_STAT **pp, int a, int b) {
    /* Returns 1 with a record the caller must free, 0 when there is none for the device, and -1 on
       a set failure; the output pointer is written only for 1. With "/dev/a|/dev/b|c1|2", a key
       for "/dev/a" gets SSD device "/dev/b", name "c1" and mode 2. */
    char stat[512], layer[128] = "", num[16] = "";
    char *p = stat;
    (void)a;
    (void)b;
    Log("DRAVFlashCacheStatGet", "%d\t%s", key->kind, Or(key->szFourth));
    if (Result("DRAVFlashCacheStatGet", 0) < 0) return -1;
    if (!StateGet("Stat", stat, sizeof(stat))) return 0;
    Field(&p, layer, sizeof(layer));
    if (key->szFourth == NULL || strcmp(layer, key->szFourth) != 0) return 0;
    *pp = calloc(1, sizeof(**pp));
    Field(&p, (*pp)->szSSDDev, sizeof((*pp)->szSSDDev));
    Field(&p, (*pp)->szCacheName, sizeof((*pp)->szCacheName));
    Field(&p, num, sizeof(num));
    (*pp)->mode = atoi(num);
    return 1;
}

/* Clearing the caller's pointer makes a second call harmless; it logs "null" instead of "set". */
void DRAVFlashCacheStatFree(DRAV_FLASHCACHE_STAT **pp) {
    Log("DRAVFlashCacheStatFree", "%s", *pp != NULL ? "set" : "null");
    free(*pp);
    *pp = NULL;
}

#ifndef FLASHCACHE_STUB_WITHOUT_COUNT
/* The memory size is only logged: the count comes from "Allowed", apart from the return value, so
   a test can set either one alone. */
int DRAVFlashCacheCountByMemSize(uint64_t mem, int page, int a, int b, uint64_t *allowed) {
    Log("DRAVFlashCacheCountByMemSize", "%" PRIu64 "\t%d\t%d\t%d", mem, page, a, b);
    *allowed = (uint64_t)Result("Allowed", 0);
    return (int)Result("DRAVFlashCacheCountByMemSize", 0);
}
#endif

int DRAVFlashCacheCacheSizeGet(int which, uint64_t *used) {
    Log("DRAVFlashCacheCacheSizeGet", "%d", which);
    *used = (uint64_t)Result("Used", 0);
    return (int)Result("DRAVFlashCacheCacheSizeGet", 0);
}
