/* Process-wide error state and the two log-file operations. */
#ifndef QLIBC_ERR_H
#define QLIBC_ERR_H

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Library error codes recorded by the core library; a 16-bit value, low byte 0. */
#define QLIBC_E_BUFFER 0x0100   /* the caller's buffer is too small */
#define QLIBC_E_NOMEM 0x0200    /* out of memory */
#define QLIBC_E_ACCESS 0x0300   /* access refused opening a record database */
#define QLIBC_E_LOCK 0x0400     /* a named lock was not obtained */
#define QLIBC_E_UNLOCK 0x0500   /* a named lock cannot be released */
#define QLIBC_E_NOENT 0x0700    /* no such file; a plug-in that is not a regular file */
#define QLIBC_E_OPEN 0x0900     /* cannot open or create */
#define QLIBC_E_READ 0x0A00     /* read or status query failed */
#define QLIBC_E_WRITE 0x0B00    /* write, flush, sync, owner/mode or close failed */
#define QLIBC_E_LOCKDIR 0x0C00  /* the lock directory cannot be made */
#define QLIBC_E_PARAM 0x0D00    /* bad argument */
#define QLIBC_E_NOTFOUND 0x2000 /* no such key, line, section or record */
#define QLIBC_E_SECTION 0x2200  /* the section is absent or empty */
#define QLIBC_E_FSTAT 0x2700    /* status of an opened file cannot be read */
#define QLIBC_E_RENAME 0x2800   /* the rename of a rewritten file failed */
#define QLIBC_E_NOSPACE 0x2900  /* no space left on the device */
#define QLIBC_E_CHILD 0x2A00    /* a child process failed */
#define QLIBC_E_TIMEOUT 0x2E00  /* a child process ran out of time */
#define QLIBC_E_FORMAT 0x3100   /* formatting into a string failed */
#define QLIBC_E_BADTEXT 0x4000  /* text of the wrong form */
#define QLIBC_E_IO 0x6C00       /* input/output error */
#define QLIBC_E_UNICODE 0x8000  /* Unicode conversion failed; plug-in child set-up failed */
#define QLIBC_E_SYSCALL 0x8100  /* a system call failed */
#define QLIBC_E_ROFS 0x8400     /* read-only file system */
#define QLIBC_E_FORK 0x9700     /* fork failed */
#define QLIBC_E_NOTDIR 0xA000   /* a kernel module entry is not a directory */
#define QLIBC_E_INTR 0xA700     /* interrupted system call */
#define QLIBC_E_DBFORMAT 0xB100 /* a database file has a foreign format */
#define QLIBC_E_DBGET 0xB200    /* a database get or cursor step failed */
#define QLIBC_E_DBPUT 0xB300    /* a database put failed */
#define QLIBC_E_DBDEL 0xB400    /* a database delete failed */
#define QLIBC_E_DBEND 0xB500    /* a database cursor reached the end */
#define QLIBC_E_DENIED 0xD900   /* the kernel refused the operation */

int QLIBCErrGet(void);
const char *QLIBCErrGetFile(void);
int QLIBCErrGetLine(void);
void QLIBCErrSet(int code);
void QLIBCErrSetEx(int code, const char *szFile, int line);

void QLIBCErrLogClear(const char *szPath);
int QLIBCErrLogSet(const char *szPath, const char *szText);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_ERR_H */
