/*
 * Getters of the task record: the out-parameter first, then the task; 0, or -1
 * with 0x0D00 for a NULL argument or a buffer of no bytes. Texts are cut to the
 * buffer; flags and predicates give 0 or 1.
 */
#ifndef DRAVSCHEDGETTER_H
#define DRAVSCHEDGETTER_H

#include "drav_scheduler.h"
#include "dravschedfields.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

#define DRAV_SCHED_DECLARE_GET_NUMBER(Name, field, type) \
    int DRAVSchedTaskGet##Name(type *pVal, const DRAV_SCHED_TASK *pTask);
#define DRAV_SCHED_DECLARE_GET_FLAG(Name, field) \
    int DRAVSchedTaskGet##Name(int *pVal, const DRAV_SCHED_TASK *pTask);
#define DRAV_SCHED_DECLARE_IS_TYPE(Name, value) \
    int DRAVSchedTaskIs##Name(int *pVal, const DRAV_SCHED_TASK *pTask);
#define DRAV_SCHED_DECLARE_GET_TEXT(Name, field) \
    int DRAVSchedTaskGet##Name(char *szBuf, unsigned cbBuf, const DRAV_SCHED_TASK *pTask);

DRAV_SCHED_NUMBER_FIELDS(DRAV_SCHED_DECLARE_GET_NUMBER)
DRAV_SCHED_FLAG_FIELDS(DRAV_SCHED_DECLARE_GET_FLAG)
DRAV_SCHED_TYPE_FIELDS(DRAV_SCHED_DECLARE_IS_TYPE)
DRAV_SCHED_TEXT_FIELDS(DRAV_SCHED_DECLARE_GET_TEXT)
DRAV_SCHED_READONLY_TEXT_FIELDS(DRAV_SCHED_DECLARE_GET_TEXT)
/* 1 when the task is enabled; 1 when its id is -1. */
int DRAVSchedTaskIsEnabled(int *pVal, const DRAV_SCHED_TASK *pTask);
int DRAVSchedTaskIsNew(int *pVal, const DRAV_SCHED_TASK *pTask);

#undef DRAV_SCHED_DECLARE_GET_NUMBER
#undef DRAV_SCHED_DECLARE_GET_FLAG
#undef DRAV_SCHED_DECLARE_IS_TYPE
#undef DRAV_SCHED_DECLARE_GET_TEXT

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAVSCHEDGETTER_H */
