/* The result of an operation on several items: one core error code per item. */
#ifndef QLIBC_MRESULT_H
#define QLIBC_MRESULT_H

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* One heap block that moves when it grows. */
typedef struct {
    int nItems;      /* items of the last QLIBCMResultInit; 0 after allocation */
    int cbAlloc;     /* size of the block in bytes; 80 after allocation */
    int pluginError; /* 1 when an event plug-in failed */
    int coreError[]; /* nItems codes */
} QLIBMRESULT;

QLIBMRESULT *QLIBCMResultAlloc(void);
void QLIBCMResultFree(QLIBMRESULT *pMResult);
QLIBMRESULT *QLIBCMResultInit(QLIBMRESULT *pMResult, int nItems, int initValue);
QLIBMRESULT *QLIBCMResultExpand(QLIBMRESULT *pMResult, int cbSize);
int QLIBCMResultSetCoreError(QLIBMRESULT *pMResult, int idx, int code);
int *QLIBCMResultCoreErrorsGet(QLIBMRESULT *pMResult);
int QLIBCMResultSetPluginError(QLIBMRESULT *pMResult);
int QLIBCMResultPluginSuccess(const QLIBMRESULT *pMResult);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_MRESULT_H */
