/*
 * The export-entry library "/lib/libexportent.so", a closed library of the
 * appliance that parses exports files: the record it gives for each client of
 * each line and its three entry points. The NFS rule readers and writers open it
 * for one pass (NFSExportLibOpen, drav_share.h). C, so that a library of another
 * build reads the record the same way; on a 32-bit build the record is the
 * library's 1156 bytes.
 */
#ifndef DRAV_EXPORTENT_H
#define DRAV_EXPORTENT_H

#define DRAV_EXPORTENT_LIBRARY "/lib/libexportent.so"

/* Flag bits of an export entry (the kernel's NFS export flags). */
#define DRAV_EXPORT_READ_ONLY 0x1
#define DRAV_EXPORT_INSECURE_PORT 0x2
#define DRAV_EXPORT_ROOT_SQUASH 0x4
#define DRAV_EXPORT_ALL_SQUASH 0x8
#define DRAV_EXPORT_ASYNC 0x10
#define DRAV_EXPORT_NO_HIDE 0x200
#define DRAV_EXPORT_NO_SUBTREE_CHECK 0x400
#define DRAV_EXPORT_INSECURE_LOCKS 0x800
#define DRAV_EXPORT_FSID 0x2000
#define DRAV_EXPORT_CROSS_MOUNT 0x4000
#define DRAV_EXPORT_NO_ACL 0x8000

/* Security flavour numbers. */
#define DRAV_EXPORT_SEC_SYS 1
#define DRAV_EXPORT_SEC_KRB5 390003
#define DRAV_EXPORT_SEC_KRB5I 390004
#define DRAV_EXPORT_SEC_KRB5P 390005

/* Location methods. */
#define DRAV_EXPORT_FSLOC_NONE 0
#define DRAV_EXPORT_FSLOC_REFER 1
#define DRAV_EXPORT_FSLOC_REPLICAS 2

#define DRAV_EXPORT_PATH_SIZE 1028
#define DRAV_EXPORT_SEC_SLOTS 9

typedef struct _tag_DRAV_EXPORT_FLAVOUR_ {
    const char *name;
    int number;
} DRAV_EXPORT_FLAVOUR;

typedef struct _tag_DRAV_EXPORT_SEC_ {
    const DRAV_EXPORT_FLAVOUR *flavour; /* NULL ends the list */
    int flags;
} DRAV_EXPORT_SEC;

/* One client of one exports line. */
typedef struct _tag_DRAV_EXPORT_ENTRY_ {
    const char *hostName;
    char path[DRAV_EXPORT_PATH_SIZE];
    int flags; /* DRAV_EXPORT_* bits */
    int anonUid;
    int anonGid;
    const int *squashUids; /* pairs: the first and the last id of a range */
    int squashUidsLen;     /* pairs */
    const int *squashGids;
    int squashGidsLen;
    int fsid;               /* with DRAV_EXPORT_FSID */
    const char *mountPoint; /* NULL: none; "": without a path */
    int fslocMethod;        /* DRAV_EXPORT_FSLOC_* */
    const char *fslocData;
    const char *uuid;                               /* NULL: none */
    DRAV_EXPORT_SEC secinfo[DRAV_EXPORT_SEC_SLOTS]; /* ended by a NULL flavour */
    int reserved; /* the record's last word, which nothing here reads */
} DRAV_EXPORT_ENTRY;

/* setexportent (file, "r") starts a pass over a file; getexportent (0, 1) gives
 * the next entry, valid until the next call, or NULL: at the end of the file with
 * errno 0, else with errno set when the file cannot be read whole (ENOENT no
 * file, EINVAL a line not of the exports syntax, another the read's error);
 * endexportent () ends the pass. */
typedef void (*DRAVExportEntSetFn)(const char *szFile, const char *szMode);
typedef const DRAV_EXPORT_ENTRY *(*DRAVExportEntGetFn)(int fromKernel, int fromExports);
typedef void (*DRAVExportEntEndFn)(void);

#endif /* DRAV_EXPORTENT_H */
