/*
 * LVM: volume groups, logical volumes and physical volumes of the storage
 * spaces; readers of what the LVM tools report and the operations that create,
 * extend and remove them. Groups are named "vg" and a number ("/dev/vg%d").
 */
#ifndef DRAV_LVM_H
#define DRAV_LVM_H

#include <stdint.h>

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* One logical volume: a list node, allocated zeroed by DRAVLvmLvInfoAlloc. */
typedef struct _tag_LVM_LV_INFO_ {
    char name[128];       /* the logical-volume name */
    char path[257];       /* group path, "/" and the name */
    char uuid[256];       /* the LV UUID as vgs reports it */
    char mapperPath[269]; /* "/dev/mapper/%s-%s" of group name and volume name */
    char reference[1024]; /* what uses the volume */
    uint32_t type;        /* type bits of the user */
    uint64_t size;        /* bytes */
    struct _tag_LVM_LV_INFO_ *next;
} LVM_LV_INFO;

/* A volume group as the space map describes it; reference counted (a new
 * record has 0, each holder raises it). */
typedef struct _tag_LVM_VG_INFO_ {
    uint32_t references;
    char name[64];
    char path[128]; /* "/dev/" and the name */
    char uuid[256];
    uint32_t designedPvCount;
    uint64_t totalSize;    /* bytes */
    uint64_t freeSize;     /* bytes */
    uint64_t peSize;       /* bytes */
    uint32_t statusNormal; /* 1 when the map says "normal" */
    QLIBSZLIST *pvList;    /* md paths of the physical volumes */
    LVM_LV_INFO *lvList;
} LVM_VG_INFO;

/* A volume group as vgs reports it. */
typedef struct _tag_LVM_VG_SB_ {
    char name[64];
    char path[128]; /* "/dev/%s" of the name */
    char uuid[256];
    uint64_t size;       /* bytes */
    uint64_t free;       /* bytes */
    uint64_t extentSize; /* bytes */
    QLIBSZLIST *pvList;  /* physical-volume names */
    LVM_LV_INFO *lvList;
} LVM_VG_SB;

/* A list of LVM_VG_SB records. */
typedef struct _tag_LVM_VG_SB_LIST_ {
    LVM_VG_SB *sb;
    struct _tag_LVM_VG_SB_LIST_ *next;
} LVM_VG_SB_LIST;

/* What DRAVLvmVgSbListSearch looks for: a group UUID or a PV name (NULL: not used). */
typedef struct _tag_LVM_VG_SB_KEY_ {
    const char *uuid;
    const char *pvName;
} LVM_VG_SB_KEY;

/* One line of pvs. */
typedef struct _tag_LVM_PV_SB_ {
    char pvName[128];
    char vgPath[128]; /* "/dev/%s" of the group name when it begins with "vg", else empty */
    char vgUUID[256];
    int32_t pvCount;
} LVM_PV_SB;

/* A list of LVM_PV_SB records, newest first. */
typedef struct _tag_LVM_PV_SB_LIST_ {
    LVM_PV_SB *sb;
    struct _tag_LVM_PV_SB_LIST_ *next;
} LVM_PV_SB_LIST;

/* The parts of a volume-group path. */
typedef struct _tag_LVM_PATH_ {
    int32_t number;
    char vgPath[128]; /* "/dev/vg%d" */
    char vgName[64];  /* "vg%d" */
    char lvName[257]; /* empty when the path names no logical volume */
} LVM_PATH;

/* Records. */
LVM_LV_INFO *DRAVLvmLvInfoAlloc(void);
LVM_LV_INFO *DRAVLvmLvInfoListDup(const LVM_LV_INFO *pList);
void DRAVLvmLvInfoListFree(LVM_LV_INFO *pList);
void DRAVLvmLvInfoListPush(LVM_LV_INFO **ppList, LVM_LV_INFO *pNode);
LVM_VG_INFO *DRAVLvmVgInfoAlloc(void);
int DRAVLvmVgInfoFree(LVM_VG_INFO *pInfo);
LVM_VG_SB *DRAVLvmVgSbAlloc(void);
void DRAVLvmVgSbFree(LVM_VG_SB *pSb);
void DRAVLvmVgSbListFree(LVM_VG_SB_LIST *pList);
int DRAVLvmVgSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_KEY *pKey, LVM_VG_SB **ppFound);
LVM_PV_SB_LIST *DRAVLvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pSb);
void DRAVLvmPvSbListFree(LVM_PV_SB_LIST *pList);

/* Readers. */
int DRAVLvmVgSbEnum(LVM_VG_SB_LIST **ppList);
int DRAVLvmVgSbEnumLv(const char *szVgPath, LVM_LV_INFO **ppList);
int DRAVLvmVgSbEnumPv(const char *szVgPath, QLIBSZLIST **ppList);
int DRAVLvmPvSbEnum(LVM_PV_SB_LIST **ppList);
int DRAVLvmPvParseLine(const char *szLine, LVM_PV_SB *pSb);
int DRAVLvmLvUUIDGet(const char *szLvPath, char *szBuf, int cbBuf);
int DRAVLvmGetLvpath(const char *szPvPath, char *szBuf, int cbBuf);
int DRAVLvmPathParse(const char *szPath, LVM_PATH *pPath);
int DRAVLvmIsSupported(void);
/* Space types of DRAVSpaceTypeIsLvm. */
#define DRAV_SPACE_TYPE_VOLUME 1
#define DRAV_SPACE_TYPE_ISCSI_LUN 2
#define DRAV_SPACE_TYPE_POOL 4
#define DRAV_SPACE_TYPE_UNUSED 16
int DRAVSpaceTypeIsLvm(int type, int flag);

/* Operations: 0, or -1. */
int DRAVLvmVgActivate(const char *szVgPath);
int DRAVLvmVgDeactivate(const char *szVgPath);
int DRAVLvmVgExpand(const char *szVgPath, const char *szPvPath);
int DRAVLvmVgRemove(const char *szVgPath);
int DRAVLvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t ullSizeMB);
int DRAVLvmLvRemove(const char *szVgPath, const char *szLvName);
int DRAVLvmPvCreate(const char *szDevPath);
int DRAVLvmPvRemove(const char *szDevPath);
int DRAVLvmPvscan(void);
int DRAVLvmRemove(const char *szVgPath, const QLIBSZLIST *pPvList);
void DRAVLvmRemoveDev(const char *szVgPath);
int DRAVLvmRmLvpath(const char *szPvPath);
int DRAVLvmPvRemoveAll(void);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_LVM_H */
