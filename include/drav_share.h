/*
 * Shares, accounts and file attributes: the user record and its lookups, the
 * user and group caches (record databases that mirror the account files), the
 * valid-user lists of share settings and group members, and the share record
 * built from one share section of the Samba configuration.
 */
#ifndef DRAV_SHARE_H
#define DRAV_SHARE_H

#include <stdint.h>
#include <stdio.h>

#include "drav_exportent.h"
/* The USB backup-disk check (DRAVUSBBkpIsDevBkpDisk), which share callers use, is storage's. */
#include "drav_storage.h"
#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of account (DRAVUSER.type, UserTypeGet). */
#define DRAV_USER_TYPE_LOCAL 1
#define DRAV_USER_TYPE_DOMAIN 2
#define DRAV_USER_TYPE_LDAP 8
#define DRAV_USER_TYPE_ALL 0xB

/* One user account: this header, then its strings in the same heap block. */
typedef struct _tag_DRAVUSER_ {
    char *szName;
    char *szPasswd; /* the shadow hash; "" when there is none */
    unsigned int uid;
    unsigned int gid;
    char *szDesc;
    char *szHome;
    char *szShell;
    int expireDay; /* days since 1970-01-01, -1 never */
    int cantChangePasswd;
    char *szConfText;
    int type;
    int confValue;
    int cbAlloc; /* size of the block */
} DRAVUSER;

/* The open user cache. */
typedef struct _tag_DRAV_USER_DB_ {
    QLIBBDB *pName;
    QLIBBDB *pUid;
    QLIBBDB *pSmb;
    QLIBBDB *pMisc;
    QLIBBDB *pShadow;
    QLIBBDB *pAppPrivilege;
} DRAV_USER_DB;

/* The open group cache. */
typedef struct _tag_DRAV_GROUP_DB_ {
    QLIBBDB *pName;
    QLIBBDB *pGid;
    QLIBBDB *pDesc;
} DRAV_GROUP_DB;

/* User records and lookups. */
int DRAVUserAlloc(DRAVUSER **ppUser, const char *szName, const char *szPasswd, unsigned uid,
                  unsigned gid, const char *szDesc, const char *szHome, const char *szShell,
                  int expireDay, int cantChangePasswd, const char *szConfText);
void DRAVUserFree(DRAVUSER *pUser);
int UserTypeGet(const char *szName);
int DRAVUserGet(const char *szName, DRAVUSER **ppUser);
int DRAVUserGetByUid(unsigned uid, DRAVUSER **ppUser);
const char *DRAVUserCurrentNameGet(void);
int DRAVUserCheckExpired(int expireDay);
int DRAVUserIsExpired(const char *szName);
int DRAVUserSmbHashGet(const char *szName, char *szLmHash, int cbLmHash, char *szNtHash,
                       int cbNtHash);
int USERGetRealUsername(const char *szName, char *szOut, int cbOut);

/* The user cache. */
DRAV_USER_DB *DRAVUserDBOpen(void);
void DRAVUserDBClose(DRAV_USER_DB *pDB);
int DRAVUserDBOpenFile(DRAV_USER_DB **ppDB, const char *szBase);
int DRAVUserDBCheckAndRebuild(DRAV_USER_DB **ppDB);
int DRAVUserDBRebuild(void);
int DRAVUserDBBuild(DRAV_USER_DB *pDB);
int DRAVUserDBGet(DRAV_USER_DB *pDB, const char *szUpperName, DRAVUSER **ppUser);
int DRAVUserDBCheckExists(DRAV_USER_DB *pDB, const char *szUpperName, int cbName, char *szOut,
                          int cbOut);

/* The group cache. */
DRAV_GROUP_DB *DRAVGroupDBOpenDefault(void);
void DRAVGroupDBClose(DRAV_GROUP_DB *pDB);
int DRAVGroupDBOpenWithBase(DRAV_GROUP_DB **ppDB, const char *szBase);
int DRAVGroupDBCheckAndRebuild(DRAV_GROUP_DB **ppDB);
int DRAVGroupDBRebuild(void);
int DRAVGroupDBBuild(DRAV_GROUP_DB *pDB);
int DRAVGroupDBCheckExists(DRAV_GROUP_DB *pDB, const char *szUpperName, int cbName, char *szOut,
                           int cbOut);

/* Valid user lists: names that exist, once each, in their stored spelling. */
int DRAVUserGetValidUserList2(const char *szList, char **ppOut, int *pcbOut,
                              DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB);
int DRAVUserGetValidUserList(const char **pNames, char **ppOut, int *pcbOut);

/* Failures of the share record. */
#define DRAV_E_SHARE_NAME 0x1200  /* the share name breaks the name rule */
#define DRAV_E_SHARE_PATH 0x9A00  /* the share path is not an absolute plain path */
#define DRAV_E_SHARE_FTYPE 0xB600 /* an access type with no known bit */

/* Status bits of a share (DRAVSHARE.status). */
#define DRAV_SHARE_LOCKED 0x1
#define DRAV_SHARE_ENCRYPTED 0x2
#define DRAV_SHARE_AUTODECRYPT 0x4
#define DRAV_SHARE_SUSPENDED 0x8
#define DRAV_SHARE_SERVICE 0x10
#define DRAV_SHARE_MEDIAINDEX 0x20
#define DRAV_SHARE_FILEINDEX 0x40
#define DRAV_SHARE_EDIT_ACL 0x80
#define DRAV_SHARE_RECYCLE_BIN 0x100
#define DRAV_SHARE_RECYCLE_ADMIN_ONLY 0x200
#define DRAV_SHARE_HIDE_UNREADABLE 0x400

/* Access type of everyone (DRAVSHARE.fType). */
#define DRAV_SHARE_FTYPE_RO 1
#define DRAV_SHARE_FTYPE_RW 2
#define DRAV_SHARE_FTYPE_NA 4

/* FTP restriction bits (DRAVSHARE.ftpPrivilege). */
#define DRAV_SHARE_FTP_NO_LIST 1
#define DRAV_SHARE_FTP_NO_MODIFY 2
#define DRAV_SHARE_FTP_NO_DOWNLOAD 4

/* One share: this header, then its strings packed down from the block's end
 * (the name ends at the last byte; an empty string points at that byte). */
typedef struct _tag_DRAVSHARE_ {
    char *szName;
    char *szComment;
    char *szPath;
    char *szNoAccessList;
    char *szWriteList;
    char *szReadList;
    int fType;
    int fBrowseable;
    int ftpPrivilege;
    unsigned int status;
    int cbAlloc;  /* capacity of the block */
    int cbPacked; /* header plus stored strings */
    int lenEncKey;
} DRAVSHARE;

/* Share records and share sections. */
DRAVSHARE *DRAVShareAlloc(const DRAVSHARE *pTemplate);
void DRAVShareFree(DRAVSHARE *pShare);
DRAVSHARE *ShareAllocFromConf(const char *szName, const QLIBSZHASH *pSection);
int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable);
int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk,
                        int cbWriteable);
unsigned int DRAVShareDefaultStatusGet(const char *szName);
int BlQLIBIsShareName(const char *szName);
int ShareSectionTypeGet(const char *szName);
int ShareParseSectionName(const char *szLine, char *szBuf, int cbBuf);
/* Class bits of a name: 0x1 service, 0x2 reserved, 0x8 USB, 0x10 eSATA. */
int ShareNameClassGet(const char *szName);
int BlShareNameIsAtWrapped(const char *szName);
int ShareServiceSupportGet(int service);
int BlShareNameIsExternal(const char *szName, int *pClass);

/* The share cache "/tmp/.db.dravshare.3810": the shares of smb.conf by upper-cased
 * name, the reserved sections' lines under "#" and the name, the sync time of
 * smb.conf and the deprecated mark of a replaced file. */
#define DRAV_E_SHARE_EXISTS 0x1300      /* a share of that name exists */
#define DRAV_E_SHARE_NOENT 0x1400       /* no such share */
#define DRAV_E_SHARE_VOLPATH 0xBE00     /* the path lies under no volume */
#define DRAV_E_SHARE_NOPATH 0x0600      /* the share's record has no path */
#define DRAV_E_SHARE_NOT_REMOVED 0x3900 /* a file, directory or side file was not removed */
#define DRAV_E_SHARE_NOVOL 0x8300       /* no volume for the share, or none it fits on */

/* The open share cache. */
typedef struct _tag_DRAV_SHARE_DB_ {
    QLIBBDB *pDb;
} DRAV_SHARE_DB;

/* A filter of ShareDBEnumInternal: init and fini both set or both NULL; match
 * gives 0 for a share that is taken. */
typedef struct _tag_DRAV_SHARE_ENUM_FILTER_ {
    int (*init)(struct _tag_DRAV_SHARE_ENUM_FILTER_ *pFilter, void *pArg);
    int (*match)(struct _tag_DRAV_SHARE_ENUM_FILTER_ *pFilter, const DRAVSHARE *pShare, void *pArg);
    void (*fini)(struct _tag_DRAV_SHARE_ENUM_FILTER_ *pFilter);
} DRAV_SHARE_ENUM_FILTER;

/* Type mask of DRAVShareEnum: a share is taken when it fits one bit. */
#define DRAV_SHARE_ENUM_PLAIN 0x1      /* neither USB nor eSATA, not encrypted */
#define DRAV_SHARE_ENUM_USB 0x2        /* the root of a USB volume */
#define DRAV_SHARE_ENUM_SATA 0x4       /* on an eSATA volume */
#define DRAV_SHARE_ENUM_LOCKED 0x100   /* encrypted and locked */
#define DRAV_SHARE_ENUM_UNLOCKED 0x200 /* encrypted and mounted */
#define DRAV_SHARE_ENUM_ALL 0x307

/* Form of DRAVShareGetByAttrStr's attribute. */
#define DRAV_SHARE_ATTR_PATH 1 /* the share that holds a path */

/* 0 an existing file opened, 1 made and filled from smb.conf, -1. */
int DRAVShareDBOpen(DRAV_SHARE_DB **ppDB, const char *szPath);
DRAV_SHARE_DB *DRAVShareDBOpenDefault(void);
/* 1 re-opened (rebuilt or replaced), 0 current, -1. */
int DRAVShareDBCheckAndRebuild(DRAV_SHARE_DB **ppDB);
int DRAVShareDBRebuild(void);
int DRAVShareDBBuild(FILE *fp, DRAV_SHARE_DB *pDB);
void DRAVShareDBClose(DRAV_SHARE_DB *pDB);
/* Records are read into the caller's buffer *ppShare (NULL at first), grown as needed. */
int DRAVShareDBGet(DRAV_SHARE_DB *pDB, const char *szName, DRAVSHARE **ppShare);
int DRAVShareDBSet(DRAV_SHARE_DB *pDB, const char *szOldName, const DRAVSHARE *pShare);
int DRAVShareDBDelete(DRAV_SHARE_DB *pDB, const char *szName);
/* The stored form: 32-bit words, string offsets counted from byte 4. */
void *DRAVShareDBPack(const DRAVSHARE *pShare);
int DRAVShareDBUnPack(const void *pValue, DRAVSHARE **ppShare);
int DRAVShareDBCheckExists(DRAV_SHARE_DB *pDB, const char *szUpperKey, int cbKey, char *szName,
                           int cbName);
int DRAVShareDBCursorGet(DRAV_SHARE_DB *pDB, DRAVSHARE **ppShare);
int DRAVShareDBGetByAttrStr(DRAV_SHARE_DB *pDB, const char *szAttr, int type, DRAVSHARE **ppShare);
int ShareDBEnumInternal(DRAV_SHARE_DB *pDB, QLIBSZLIST **ppList, DRAV_SHARE_ENUM_FILTER *pFilter,
                        void *pInitArg, void *pMatchArg);
/* 0 the share fits the mask, -1 not. */
int ShareDBEnumTypeMatched(const DRAVSHARE *pShare, int mask);
/* smb.conf written anew from the cache (the caller holds the Samba-configuration
 * lock exclusively): the old file or the whole new one, never a part. */
int DRAVShareDBDump(DRAV_SHARE_DB *pDB);
/* A comma list with each entry once (byte equality): 1 rewritten, 0 empty, -1. */
int RemoveSameUsers(char *szList);

/* Share queries: each takes the Samba-configuration lock shared itself. */
int DRAVShareGet(const char *szName, DRAVSHARE **ppShare);
/* The names of the shares of the mask appended to the caller's list: their number. */
int DRAVShareEnum(QLIBSZLIST **ppList, int mask);
int DRAVSharePathGet(const char *szName, char *szPath, int cbPath);
int DRAVShareVolPathGet(const char *szSharePath, char *szVolPath, int cbVolPath);
int DRAVShareGetByAttrStr(const char *szAttr, int type, DRAVSHARE **ppShare);
/* 1 a directory, 0 missing or not a directory, -1. */
int DRAVShareCheckFolderState(const char *szPath);
int BlShareIsUSB(const char *szName);
int BlShareIsSATA(const char *szName);
/* The length of the path, or -1. */
int DRAVShareFIndexDBPathGet(const char *szName, char *szOut, int cbOut);
int DRAVShareFIndexQueuePathGet(const char *szName, char *szOut, int cbOut);
/* A share's file index: action 1 makes a fresh database from the model's
 * schema and queues the whole share for the indexer; any other action removes
 * the database and the queue. Shares on internal volumes only. 0 / -1. */
int DRAVShareFIndexSet(int action, const char *szName);

/* The record of an external disk's share from its section of the share right
 * map ("/usr/drav/etc/share_right.map"), for the caller to free: 1 built, 2
 * built although a share of that name exists (0x1300), 0 no map, section or
 * name (nothing handed out), -1. */
int DRAVShareMapGet(const char *szName, DRAVSHARE **ppShare);
int DRAVShareIsShareRecycle(const char *szPath);

/* The share right map's writer: the smb.conf section of a share on an external
 * disk (or of the record's new name) copied into the map under the name, or under
 * the GUID with a redirect section under the name. The caller holds the
 * Samba-configuration lock. 0 written or not the map's share, -1. */
int DRAVShareMapSet(const char *szName, const DRAVSHARE *pShare, const char *szGUID);

/* NFS rules of a path: the lines of "/etc/exports" (and, for shares on external
 * disks, of "/etc/exports_map" under the disk's GUID) that export it. */
#define DRAV_NFS_SQUASH_NONE 0 /* no root squash */
#define DRAV_NFS_SQUASH_1024 1 /* root squashed to uid 1024 */
#define DRAV_NFS_SQUASH_1025 2 /* root squashed to uid 1025 */

typedef struct _tag_DRAV_NFS_CLIENT_ {
    char host[1024]; /* host name, address, network or pattern */
    int writable;    /* 1 read-write, 0 read-only */
    int squash;      /* DRAV_NFS_SQUASH_* */
    int sync;        /* 1 sync, 0 async */
    struct _tag_DRAV_NFS_CLIENT_ *next;
} DRAV_NFS_CLIENT;

typedef struct _tag_DRAV_NFS_RULE_ {
    char path[508];
    DRAV_NFS_CLIENT *first;
} DRAV_NFS_RULE;

typedef struct _tag_DRAV_NFS_EXT_CLIENT_ {
    char host[1024];
    int writable;
    int squash;
    int sync;
    int insecure; /* 1 accepts requests from ports above 1023 */
    int krb5;     /* each flavour: 1 allowed */
    int krb5i;
    int krb5p;
    int sys;
    struct _tag_DRAV_NFS_EXT_CLIENT_ *next;
} DRAV_NFS_EXT_CLIENT;

typedef struct _tag_DRAV_NFS_EXT_RULE_ {
    char path[508];
    DRAV_NFS_EXT_CLIENT *first;
} DRAV_NFS_EXT_RULE;

/* Readers: 1 found (a new record in *pp), 0 none, -1. */
int DRAVNFSRuleGet(const char *szFile, const char *szPath, DRAV_NFS_RULE **ppRule);
int DRAVNFSExtRuleGet(const char *szFile, const char *szPath, DRAV_NFS_EXT_RULE **ppRule);
/* Writers: the lines of the path replaced by the rule (NULL removes them). */
int DRAVNFSRuleSet(const char *szFile, const char *szPath, const DRAV_NFS_RULE *pRule);
int DRAVNFSRuleDelete(const char *szFile, const char *szPath);
int DRAVNFSRuleSetAll(const char *szPath, const DRAV_NFS_RULE *pRule);
int DRAVNFSExtRuleSetAll(const char *szPath, const DRAV_NFS_EXT_RULE *pExtRule);
/* 0 moved or no rule, -1. */
int DRAVNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath);
int DRAVNFSMapRuleToExtRule(const DRAV_NFS_RULE *pRule, DRAV_NFS_EXT_RULE **ppExtRule);
int DRAVNFSMapExtRuleToRule(const DRAV_NFS_EXT_RULE *pExtRule, DRAV_NFS_RULE **ppRule);
void DRAVNFSRuleFree(DRAV_NFS_RULE *pRule);
void DRAVNFSExtRuleFree(DRAV_NFS_EXT_RULE *pExtRule);
/* The export-entry library that parses exports files (drav_exportent.h), loaded
 * into one process-wide handle for one pass at a time: 0 with its three entry
 * points, or -1 (a logged load or look-up failure leaves it unloaded). */
int NFSExportLibOpen(DRAVExportEntSetFn *pfnSet, DRAVExportEntGetFn *pfnGet,
                     DRAVExportEntEndFn *pfnEnd);
void NFSExportLibClose(void);

/* Side files of a file's extended attributes: in "@eaDir" beside the file, or
 * an AppleDouble "._" file next to it. The path functions touch no file. */
#define DRAV_E_EA_NAMELEN 0xC300 /* a name too long to have side files */
#define DRAV_EA_PATH_DIR 0       /* DIR/@eaDir/NAME/STREAM */
#define DRAV_EA_PATH_FILE 1      /* DIR/@eaDir/NAME@STREAM */
#define DRAV_EA_STREAM_NAME "DravEAStream"
#define DRAV_EA_RESOURCE "DravResource"
int DRAVEAPathGet(int type, const char *szPath, const char *szStream, char *szOut, int cbOut);
int DRAVEADirPathGet(int type, const char *szPath, char *szOut, int cbOut);
int DRAVEATypePathGet(int type, const char *szPath, const char *szStream, char *szOut, int cbOut,
                      unsigned kind);
int DRAVEAADPathGet(const char *szPath, char *szOut, int cbOut);
int DRAVEAIsHiddenDir(const char *szPath);
int EAIsHiddenName(const char *szName);
int DRAVEAHiddenDirListGet(QLIBSZLIST **ppList);

/* The attribute stream file of one file ("DravEAStream" beside it): an
 * AppleDouble version 2 layout with an attribute header, numbers big-endian on
 * disk, read and written on the caller's descriptor under a whole-file record
 * lock taken without waiting. */
#define DRAV_EAS_LOCK_READ 0  /* shared */
#define DRAV_EAS_LOCK_WRITE 1 /* exclusive */
#define DRAV_EAS_LOCK_NONE 2
#define DRAV_EAS_REPLACE 1      /* DRAVEASWrite may change an existing attribute */
#define DRAV_EAS_NOCREATE 2     /* DRAVEASWrite may not add one */
#define DRAV_E_EAS_FLUSH 0x2A00 /* the stream file could not be synced */

/* One entry descriptor, aligned to 2 bytes to sit at byte 26 of the header: its
 * words are read and written by value, never through a pointer or a reference. */
#pragma pack(push, 2)
typedef struct _tag_DRAV_EA_DESCRIPTOR_ {
    uint32_t id; /* 9 the Finder-info entry, 2 the resource fork */
    uint32_t offset;
    uint32_t length;
} DRAV_EA_DESCRIPTOR;
#pragma pack(pop)

/* The 120-byte header at the offsets of the file (descriptors at 26, Finder
 * information at 50, the tag at 84, data start at 96, the count at 118),
 * numbers in host order. */
typedef struct _tag_DRAV_EA_HEADER_ {
    uint32_t magic;
    uint32_t version;
    char filler[16];
    uint16_t numDescriptors;
    DRAV_EA_DESCRIPTOR descriptors[2];
    unsigned char finderInfo[32];
    unsigned char padding[2];
    uint32_t tag; /* "ATTR" */
    uint32_t debugTag;
    uint32_t totalSize; /* data start + data length */
    uint32_t dataStart;
    uint32_t dataLength;
    uint32_t reserved[3]; /* as the file holds them */
    uint16_t flags;
    uint16_t numAttrs;
} DRAV_EA_HEADER;

/* One slot of the attribute table; an empty slot is all zero. */
typedef struct _tag_DRAV_EA_ENTRY_ {
    uint32_t offset; /* of the value, from the start of the file */
    uint32_t length;
    uint16_t flags;
    uint8_t nameLength; /* with the NUL */
    char *szName;       /* owned by the handle */
} DRAV_EA_ENTRY;

/* An open stream file; the descriptor stays the caller's. */
typedef struct _tag_DRAV_EA_STREAM_ {
    DRAV_EA_HEADER header;
    DRAV_EA_ENTRY *pEntries;
    int fd;
    int cSlots;   /* at least header.numAttrs */
    int lockMode; /* DRAV_EAS_LOCK_* held */
} DRAV_EA_STREAM;

DRAV_EA_STREAM *DRAVEASOpen(int fd, int lockMode);
int DRAVEASClose(DRAV_EA_STREAM *pStream);
int DRAVEASLockSet(DRAV_EA_STREAM *pStream, int lockMode);
int DRAVEASEntryCountGet(int fd);
int DRAVEASWriteHeader(DRAV_EA_STREAM *pStream);
int DRAVEASAllocEntry(DRAV_EA_STREAM *pStream, int n);
int DRAVEASSearch(DRAV_EA_STREAM *pStream, const char *szName);
int DRAVEASGetFinderInfoIndex(DRAV_EA_STREAM *pStream);
int DRAVEASRForkInfoGet(DRAV_EA_STREAM *pStream, uint32_t *pStart, uint32_t *pLength);
int DRAVEASMoveRFork(DRAV_EA_STREAM *pStream, uint32_t newOffset, uint32_t oldOffset,
                     uint32_t length);
int DRAVEASUpdateEntry(DRAV_EA_STREAM *pStream, uint16_t index, void *pBuf, uint32_t cbBuf,
                       int blRemove);
/* The value size, or -1. */
int DRAVEASWrite(DRAV_EA_STREAM *pStream, const char *szName, const void *pValue, uint32_t cbValue,
                 uint32_t position, int flags);
int DRAVEASFlush(DRAV_EA_STREAM *pStream);
/* 0, or -(1 + the attributes that could not be copied); -1 when a file cannot be opened. */
int DRAVEASWriteToFd(int fdSource, int fdDest);

/* Attribute operations on files: native attributes (HFS+ keeps them itself,
 * the resource fork "com.apple.ResourceFork" as a fork file of its own), the
 * side files' creation, moves and removals, and their copy between kinds of
 * file system. Flags of DRAVEAXattrSet: 1 create only, 2 replace only. */
#define DRAV_E_EA_RANGE 0xBF00 /* the caller's buffer is shorter than the value */
int DRAVEAXattrEnum(const char *szPath, QLIBSZLIST **ppList);
int DRAVEAXattrGet(const char *szPath, const char *szName, void *pValue, int cbValue);
int DRAVEAXattrSet(const char *szPath, const char *szName, const void *pValue, int cbValue,
                   int flags);
/* The caller's choice of index notifications: 1 notifies, anything else not.
 * A NULL pointer in its place means both. */
typedef struct _tag_DRAV_EA_INDEX_OPT_ {
    int fileIndex;
    int mediaIndex;
} DRAV_EA_INDEX_OPT;
int DRAVEAMkdir(int fWithParent, const char *szEADirPath);
int DRAVEAOpen(int type, const char *szPath, const char *szStream, int flags);
int DRAVEATypeOpen(int type, const char *szPath, const char *szStream, int flags, unsigned kind);
/* 0, -(the stream moves that failed), or -1; after the file itself moved. */
int DRAVEARename(const char *szOldPath, const char *szNewPath, int fsType,
                 const DRAV_EA_INDEX_OPT *pOpt);
int DRAVEARemove(const char *szPath, int fsType, const DRAV_EA_INDEX_OPT *pOpt);
int DRAVEARemoveByType(int type, const char *szPath);
int DRAVEARemoveExceptStream(const char *szPath, int fsType);
int DRAVEADirRemoveIfEmpty(const char *szPath);
int DRAVEAArchiveBitSet(const char *szPath);
/* 0 usable; -1 argument, -2 not "._", -3 no AppleDouble file, -4 no companion. */
int DRAVEACheckADFile(const char *szPath);
/* One AppleDouble version 2 file into the two-entry form (modes 0 and 1) or
 * copied whole (2 and 3); modes 0 and 3 check the destination's name first.
 * 0, or a negative code. */
int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode);
/* The path with the characters FAT forbids in its last component made '-'. */
int CopyStrReplaceFATReservedChar(const char *szPath, char *szOut, int cbOut);
/* The side files of a file or directory after it was copied or moved
 * (blMove 1) to another place, in the form of the destination's kind of file
 * system; kinds of -1 are looked up (the raw magic 0x25521814 may stand for the
 * source's). blWithDirForm also carries the directory form DIR/@eaDir/NAME; the
 * index flags of 1 notify the queues. 0 or -1. */
int DRAVEACopy(const char *szSrc, const char *szDst, int blMove, int blWithDirForm, int srcType,
               int dstType, int blFileIndex, int blMediaIndex);
/* Converts the old side-file forms of a path's stream (the attribute files and
 * "DRAV:Resource" of DIR/@eaDir/NAME, the AppleDouble file, old "DRAV:" names)
 * into the current one: 0 converted, 1 the current form exists, 2 no form
 * exists, -1. */
int DRAVEAUpgrade(const char *szPath, const char *szStream);

/* Backup support: USB backup disks, the network-backup service, LUN backup tasks. */
typedef struct {
    char lunname[256];
    char full_path[4095];
    char backup_user[1024];
    char last_bkp_time[24];
    char bkp_server[256];
    char bkp_ip[20];
    char server_passwd[1024];
    int last_bkp_result;
    int stage;
    int dest_type;
    int64_t lunsize;
    long schedule_id;
} DRAV_LUNBKP_TASKCONFIG;

int DRAVNetBkpIsEnabled(void);
/* 1 stop, 2 start. */
int DRAVNetBkpService(int action);
/* The number of keys read, 0 without the file or the task, -1. */
int DRAVISCSILunBkpTaskConfigGet(const char *szTask, DRAV_LUNBKP_TASKCONFIG *pConfig);

/* The SMB archive bit of a file or directory, cleared after a copy took it; 0
 * also where the file system does not know the bit, -1 (0x0900 cannot open). */
int DRAVBackupCleanDirArchiveBit(const char *szDir);
int DRAVBackupCleanFileArchiveBit(const char *szFile);

/* USB and SD copy destination folders: the share that a copy button fills, kept
 * in "/etc/dravinfo.conf" per copy type (1 USB, 2 SD; any other type is refused
 * with 0x0D00). The default destination is the share "public". */
#define DRAV_USBCOPY_TYPE_USB 1
#define DRAV_USBCOPY_TYPE_SD 2
/* Stores the share's name (NULL: empty) and tells the event daemon whether the
 * device being copied fits the share's volume: 0 or -1. */
int USBCopySetDestFolder(int type, const DRAVSHARE *pShare);
/* The destination, an empty or dangling one replaced by the default first: 0 or -1. */
int USBCopyGetDestFolder(int type, char *szBuf, int cbBuf);
/* After the deletion of a share: 1 the destination was reset, 0 it named
 * another share, -1. */
int USBCopyResetShareFolder(int type, const char *szDest, const char *szDeletedName);
/* "public" when that share exists, else empty: 0 or -1. */
int USBCopySetUSBCopyFolderToDefault(int type);
/* 1 with the default share's name in the buffer, 0 no such share, -1. */
int CheckUsbDefaultFolderExist(int type, char *szBuf, int cbBuf);
/* The stored value: its length plus 1, 0 absent or empty, -1. */
int USBCopyDestFolderKeyGet(int type, char *szBuf, int cbBuf);
/* Signal 10 (the copy fits) or 12 (it does not) to the event daemon named by
 * "/var/run/vorxd.pid" on a model with a copy button: 0 sent, -1 otherwise. */
int USBCopyVorxdNotify(int signal);

/* File and directory copy between volumes of any kind. */
#define DRAV_E_COPY_NOSRC 0x0600     /* source or parent not found, or an I/O error */
#define DRAV_E_COPY_NONAME 0x0800    /* no free name for a conflicting file */
#define DRAV_E_COPY_QUOTA 0x2400     /* quota exceeded */
#define DRAV_E_COPY_SHORT 0x3B00     /* a short write */
#define DRAV_E_COPY_SYSTEM 0x8000    /* any other system error */
#define DRAV_E_COPY_NOTDIR 0xA000    /* the destination exists and is no directory */
#define DRAV_E_COPY_ISDIR 0xA200     /* the destination is a directory */
#define DRAV_E_COPY_EXISTS 0xA300    /* the destination exists and overwrite is -1 */
#define DRAV_E_COPY_FAT_SIZE 0xA400  /* a file too large for FAT */
#define DRAV_E_COPY_CANCELLED 0xA600 /* cancelled during a file copy */
#define DRAV_COPY_CHUNK 8388608      /* bytes moved per read and write */

/* After each chunk: (bytes just written, bytes of this file written so far). */
typedef void (*DRAV_COPY_PROGRESS_FN)(int64_t cbChunk, int64_t cbDone);
/* A file, or a directory's open or creation, failed: (path, error code). */
typedef void (*DRAV_COPY_ERROR_FN)(const char *szPath, int code);
/* Before each chunk and each directory entry: non-zero cancels. */
typedef int (*DRAV_COPY_CANCEL_FN)(void);
/* (destination path, buffer, its size): 0 and another name in the buffer. */
typedef int (*DRAV_COPY_NEWNAME_FN)(const char *szPath, char *szOut, int cbOut);

/* The caller's steering of a copy; NULL means all 0 (media index notified). */
typedef struct _tag_DRAV_COPY_OPTION_ {
    int overwrite;       /* -1 fail (0xA300), 0 skip, 1 overwrite an existing file */
    int move;            /* 1: rename, else copy and remove the source */
    int stopOnError;     /* 1: the first failing entry ends a directory copy */
    int keepOwner;       /* 1: copies get the source's uid and gid */
    int copyAcl;         /* 1: the ACL tool's "-copy" for every file and directory */
    int enforceInherit;  /* 1 (single file): the ACL tool's "-enforce-inherit" */
    int clearArchiveBit; /* 1: the source's archive bit cleared after its copy */
    DRAV_COPY_PROGRESS_FN pfnProgress;
    DRAV_COPY_ERROR_FN pfnError;
    DRAV_COPY_CANCEL_FN pfnCancel;
    DRAV_COPY_NEWNAME_FN pfnNewName;
    int copyEADirForm; /* handed to the side-file copy as its directory-form flag */
    unsigned int uid;  /* owner of copies made as root without keepOwner; 0: 1024 */
    unsigned int gid;  /* likewise; 0: 100 */
    int noMediaIndex;  /* 1: the side-file copy notifies no media index */
} DRAV_COPY_OPTION;

struct stat;
/* 0 or -1: the directory szSrc copied (or moved) to szDst, made when missing. */
int DRAVCopyFileCopyDirectory(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt);
/* 0 or -1: one regular file. */
int DRAVCopyFileCopy(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt);
/* 0 or -1: cbSize bytes from fdSrc to fdDst (callbacks may be NULL). */
int DRAVCopyFileCopyFd(int fdSrc, int fdDst, int64_t cbSize, DRAV_COPY_PROGRESS_FN pfnProgress,
                       DRAV_COPY_CANCEL_FN pfnCancel);
/* An open descriptor of a regular file, or -1 (no code when it is not regular). */
int DRAVCopyOpenAndCheckIsRegular(const char *szPath, int flags, int mode, struct stat *pStat,
                                  DRAVSTAT *pDravStat);
/* 0 and "NAME (N).EXT" that does not exist yet, or -1. */
int DRAVCopyFileFreeNameGet(const char *szPath, char *szOut, int cbOut);

/* The indexing queues: the media indexer's "/var/spool/drav_indexing_queue" and
 * one file-index queue per share (its side file "DRAV@file_index_queue"). A
 * path holding a line end is refused (0x0D00) and queues nothing. */
#define DRAV_E_INDEX_UNSUPPORTED 0xD100       /* the model has no file index */
#define DRAV_E_INDEX_OFF 0xD200               /* the share's file index is off */
#define DRAV_E_INDEX_NOVOL DRAV_E_SHARE_NOVOL /* no volume for the share */

/* Media queue modes. */
#define DRAV_INDEX_ADD 1
#define DRAV_INDEX_DEL 2
#define DRAV_INDEX_ADD_DIR 3
#define DRAV_INDEX_RENAME 4
#define DRAV_INDEX_DEL_DIR 7
#define DRAV_INDEX_OPAQUE_UPPER 8 /* "O:", passed on unchanged */
#define DRAV_INDEX_OPAQUE_LOWER 9 /* "o:", passed on unchanged */
#define DRAV_INDEX_REINDEX 10
#define DRAV_INDEX_RENAME_DIR 11

/* File-index queue operations. */
#define DRAV_FINDEX_ADD 1
#define DRAV_FINDEX_DEL 2
#define DRAV_FINDEX_ADD_DIR 3
#define DRAV_FINDEX_RENAME 4
#define DRAV_FINDEX_UPDATE 5
#define DRAV_FINDEX_DEL_DIR 6
#define DRAV_FINDEX_TOUCH 7 /* the queue locked and unlocked, nothing written */
#define DRAV_FINDEX_REINDEX 8

/* The model's capabilities, read once a process: 1 yes, 0 no. */
void IndexSupportInit(void);
int IndexIsFileIndexSupported(void);
int IndexIsPhotoPersonalSupported(void);
int IndexIsVideoSupported(void);
int IndexIsMediaServiceSupported(void);
int IndexIsPhotoSupported(void);
int IndexIsMediaIndexSupported(void);

/* The media queue: 0 queued or nothing to queue, -1. For renames the first path
 * is the new name, the second the old one. */
int IndexIndexAddEx(const char *szPath, const char *szSecondPath, int mode, const char *szPrefix,
                    int flag);
int DRAVIndexPathAdd(const char *szPath, const char *szSecondPath, int mode);
int DRAVIndexAdd(const char *szPath, int mode);
/* The canonical path into szBuf, or NULL. */
char *IndexPathCanonicalGet(const char *szPath, char *szBuf, int cbBuf);
/* 1 indexed, 0 not; *pblInRecycle (may be NULL) tells a path in a recycle bin. */
int IndexPathIsMediaIndexed(const char *szPath, int *pblInRecycle);
/* 1 when the path lies in the folder of a user's home; the user into szOut. */
int IndexPathInPersonalFolder(const char *szPath, const char *szFolder, char *szOut, int cbOut);
/* One media line under the queue's lock: 0 or -1. */
int IndexQueueLineWrite(const char *szPath, const char *szSecondPath, int mode,
                        const char *szPrefix, int flag);

/* The file-index queue of the share that holds the path (errors left recorded). */
void IndexFIndexAdd(const char *szPath, const char *szSecondPath, int operation);
/* A new canonical path for the file index (the caller frees it), or NULL. */
char *FIndexPathCanonicalGet(const char *szPath);
int FIndexPathIsValid(const char *szPath);
int FIndexPathInRecycle(const char *szSharePath, const char *szPath);
/* The file-index daemon told over "/tmp/fileindexd.sck": 0 or -1. */
int DRAVIndexFIndexNotify(const char *szShareName, int operation);
/* 1 more than 10 MiB free for the share's file-index database, 0 not, -1. */
int DRAVIndexFIndexIsSpaceEnough(const char *szSharePath);
/* 1 when the share that holds the path has its file index on, else 0. */
int DRAVIndexFIndexIsEnabled(const char *szPath);

/* Share relocation: a share's directory copied into the hidden "@tmp" of the
 * destination volume and renamed into place, so that an interrupted move never
 * leaves a half-filled share directory. */
#define DRAV_SHARE_MOVE_TO_TMP 1    /* copy into the new path's staging directory */
#define DRAV_SHARE_MOVE_FROM_TMP 2  /* rename the staged copy into place, remove the old */
#define DRAV_SHARE_MOVE_ALL 3       /* 1, then 2; a failed 2 removes the staged copy */
#define DRAV_SHARE_MOVE_CLEAN 4     /* remove the new path's staged copy */
#define DRAV_SHARE_MOVE_DIRECT 8    /* copy onto the new path, then remove the old */
#define DRAV_E_MOVE_READONLY 0x8400 /* the destination volume cannot be written */
#define DRAV_E_MOVE_RENAME 0x3A00   /* the staged copy or directory could not be renamed */
/* 0 or -1. pOpt (or NULL) is the caller's, set to copy with ACLs. */
int DRAVShareMove(const char *szOldPath, const char *szNewPath, int mode, DRAV_COPY_OPTION *pOpt);
/* The directory renamed into its volume's "@tmp" as "NAME.<seconds>", that
 * path in the buffer: 0 or -1. */
int DRAVShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf);
/* Removes a share directory with its side files unless type has bit 1 (keep);
 * a path not at least one plain component below a volume root, or not a
 * directory, is left alone. The directory is entered from "/" without a link
 * and removed through that walk's descriptors. 1 (a failed removal recorded
 * as 0x0B00), or -1. */
int SHAREIRemoveDir(const char *szPath, int type);
/* Makes the directory with the mode, an existing one kept when keep is not 0,
 * else removed and made again: 0 or -1. */
int DRAVShareSetDestFolder(const char *szPath, int keep, int mode);
/* Moves a directory to a path on another volume through "@tmp" beside the
 * destination; the source stays when keepSrc is not 0. 0 or -1. */
int DRAVCopyDirToExternal(const char *szSrc, const char *szDst, int keepSrc,
                          DRAV_COPY_OPTION *pOpt);

/* The share set: a share created or changed with everything that names it kept
 * in step (database, smb.conf, file index, NFS rule, copy folders, FTP root,
 * default share, service links, right map, Time Machine, replication watch).
 * szOldName NULL creates the share; pShare's status gets the name's default
 * bits. 0 or -1 with the code of the failing step. */
int DRAVShareSet(const char *szOldName, DRAVSHARE *pShare, DRAV_COPY_OPTION *pOpt);
/* 1 mounted and writable (or a read-only USB or eSATA volume), else 0. */
int ShareVolumeWritableCheck(const char *szPath);
int ShareCheckAndSetWriteBio(const char *szSharePath);
int ShareAccessSuspend(DRAV_SHARE_DB *pDB, DRAVSHARE *pShare, const char *szOldName);
/* "normal", "other", "encrypt" or "decrypt" into szBuf (at most 31 characters). */
int ShareStatusWordGet(unsigned int status, char *szBuf, int cbBuf);
int ShareStatusIsPlain(unsigned int status);
int ShareStatusIsLocked(unsigned int status);

/* Share encryption: the nine actions of DRAVShareEncryptionAction. */
#define DRAV_SHARE_ENC_LOCK 1
#define DRAV_SHARE_ENC_UNLOCK 2
#define DRAV_SHARE_ENC_KEY_WRITE 3
#define DRAV_SHARE_ENC_KEY_VERIFY 4
#define DRAV_SHARE_ENC_EXPORT 5
#define DRAV_SHARE_ENC_PATH_GET 6
#define DRAV_SHARE_ENC_RENAME 7
#define DRAV_SHARE_ENC_KEY_REMOVE 8
#define DRAV_SHARE_ENC_KEY_REMOVE_DELETE 9
typedef struct _tag_DRAV_SHARE_ENC_ACTION_ARG_ {
    char name[492];
    char keyFilePath[4095];
    char lowerPath[4095];
    char password[64];
    short keyLength;
    int keyMode;
    DRAVSHARE *pShare;
} DRAV_SHARE_ENC_ACTION_ARG;
int DRAVShareEncryptionAction(int action, DRAV_SHARE_ENC_ACTION_ARG *pArg);
int DRAVShareEncryptionPathGet(DRAV_SHARE_ENC_ACTION_ARG *pArg);
int KeyVerify(DRAV_SHARE_ENC_ACTION_ARG *pArg);

/* The share-to-share replication watch list kept in step with the shares. */
int DRAVBackupS2SWatchedShareUpdate(const DRAVSHARE *pOld, const DRAVSHARE *pNew);
int DRAVBackupS2SWatchedShareDelete(const DRAVSHARE *pShare);

/* Recycle bins of shares and of the users' home share. */
int DRAVShareRecycleStatusSet(const char *szShare, int on);
int DRAVShareRecycleAdminOnlySet(const char *szShare, int on);
int HomeShareRecycleStatusSet(int on);
int DRAVShareRecycleConfUpgrade(void);

/* Share deletion: one item per name in *ppMResult (0 deleted, else the reason);
 * cleanData 1 removes the data in the background. 0 or -1. */
#define DRAV_E_SHARE_NOT_DELETED 0x2A00
#define DRAV_E_SHARE_MOUNT_BELOW 0x2C00
int DRAVShareDelete(const char **pszNames, int count, int cleanData, QLIBMRESULT **ppMResult);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_SHARE_H */
