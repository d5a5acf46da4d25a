/* File utilities and the appliance kernel's extended file status. */
#ifndef QLIBC_FS_H
#define QLIBC_FS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "list.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

struct timespec;

/* Flags of the extended status calls, handed to the kernel unchanged. */
#define DRAVST_BASIC 0x1              /* fill the standard status fields */
#define DRAVST_CRTIME 0x8             /* fill the creation time (completed when missing) */
#define DRAVST_IS_CASELESS 0x10000000 /* look the path up ignoring case */

/* Bits of the SMB attribute word. */
#define DRAVST_ATTR_ARCHIVE 0x2
#define DRAVST_ATTR_HIDDEN 0x4
#define DRAVST_ATTR_SYSTEM 0x8

/*
 * The kernel's extended status record in the byte layout of the 32-bit
 * appliance: the i386 64-bit status record, then the creation time and
 * further kernel fields. 64-bit members sit on 4-byte boundaries there.
 */
#pragma pack(push, 4)
typedef struct _tag_DRAVSTAT_ {
    uint64_t st_dev;
    uint8_t pad0[4];
    uint32_t st_ino32;
    uint32_t st_mode;
    uint32_t st_nlink;
    uint32_t st_uid;
    uint32_t st_gid;
    uint64_t st_rdev;
    uint8_t pad3[4];
    int64_t st_size;
    uint32_t st_blksize;
    uint64_t st_blocks;
    int32_t st_atime_sec;
    uint32_t st_atime_nsec;
    int32_t st_mtime_sec;
    uint32_t st_mtime_nsec;
    int32_t st_ctime_sec;
    uint32_t st_ctime_nsec;
    uint64_t st_ino;
    int32_t st_crtime_sec;
    uint32_t st_crtime_nsec;
    uint32_t st_reserved0;
    uint32_t st_attr; /* SMB attribute word: DRAVST_ATTR_* */
    uint32_t st_reserved1;
} DRAVSTAT;
#pragma pack(pop)

#ifdef __cplusplus
#define DRAVSTAT_LAYOUT(cond, name) static_assert(cond, #name)
#else
#define DRAVSTAT_LAYOUT(cond, name) typedef char dravstat_layout_##name[(cond) ? 1 : -1]
#endif
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_mode) == 16, mode);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_size) == 44, size);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_atime_sec) == 64, atime);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_atime_nsec) == 68, atime_nsec);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_mtime_sec) == 72, mtime);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_mtime_nsec) == 76, mtime_nsec);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_ctime_sec) == 80, ctime);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_ctime_nsec) == 84, ctime_nsec);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_ino) == 88, ino64);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_crtime_sec) == 96, crtime);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_crtime_nsec) == 100, crtime_nsec);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_reserved0) == 104, reserved0);
DRAVSTAT_LAYOUT(offsetof(DRAVSTAT, st_attr) == 108, attr);
DRAVSTAT_LAYOUT(sizeof(DRAVSTAT) == 116, size_of_record);
#undef DRAVSTAT_LAYOUT

int QLIBCFileCheckDir(const char *szPath);
int QLIBCFileIsRegular(const char *szPath);
int QLIBCFileTouch(const char *szPath);
int QLIBCFileRemove(const char *szPath);
int QLIBCFileRename(const char *szOld, const char *szNew);
int QLIBCFileUnlink(const char *szPath);
FILE *QLIBCFileTempfileOpen(char *szTemplate);
/* Pushes the names of szDir's entries: flags 0x40 directories, 0x80 regular
 * files (neither: both), the other bits those of the pattern test. */
int QLIBCFileEnumDir(const char *szDir, const char *szPattern, QLIBSZLIST **ppList, int flags);
int QLIBCFileReadLines(const char *szPath, QLIBSZLIST **ppList);

int QLIBCFileStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt);
int QLIBCFileLStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt);
int QLIBCFileFStat(int fd, unsigned int flags, DRAVSTAT *pSt);
int QLIBCFileCaseStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt);
int QLIBCFileCaseLStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt);
int QLIBCFileCrtimeGet(const char *szFilePath, const DRAVSTAT *pKnown, int fCaseless,
                       struct timespec *pTimeSpec);

/* Flags of QLIBCFileUTime. */
#define QLIBC_UTIME_ATIME_MTIME 0x1 /* set access and modification time */
#define QLIBC_UTIME_CRTIME 0x2      /* set the creation time */
#define QLIBC_UTIME_NOFOLLOW 0x1000 /* do not follow a final link */
#define QLIBC_UTIME_LOG 0x2000      /* log a failing call */
/* pTimes: access, modification and creation time, in that order; NULL means now. */
int QLIBCFileUTime(const char *szFilePath, unsigned int flags, const struct timespec *pTimes);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_FS_H */
