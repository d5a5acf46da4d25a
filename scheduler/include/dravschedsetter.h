/*
 * Setters of the task record: the task first, then the value; 0, or -1 with
 * 0x0D00 for a NULL argument (the task is then unchanged). Texts are cut to
 * their field; numbers are stored without range checks.
 */
#ifndef DRAVSCHEDSETTER_H
#define DRAVSCHEDSETTER_H

#include "drav_scheduler.h"
#include "dravschedfields.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

#define DRAV_SCHED_DECLARE_SET_NUMBER(Name, field, type) \
    int DRAVSchedTaskSet##Name(DRAV_SCHED_TASK *pTask, type val);
#define DRAV_SCHED_DECLARE_SET_FLAG(Name, field) \
    int DRAVSchedTaskSet##Name(DRAV_SCHED_TASK *pTask, int val);
#define DRAV_SCHED_DECLARE_SET_TYPE(Name, value) \
    int DRAVSchedTaskSetType##Name(DRAV_SCHED_TASK *pTask);
#define DRAV_SCHED_DECLARE_SET_TEXT(Name, field) \
    int DRAVSchedTaskSet##Name(DRAV_SCHED_TASK *pTask, const char *szVal);

DRAV_SCHED_NUMBER_FIELDS(DRAV_SCHED_DECLARE_SET_NUMBER)
DRAV_SCHED_FLAG_FIELDS(DRAV_SCHED_DECLARE_SET_FLAG)
DRAV_SCHED_TYPE_FIELDS(DRAV_SCHED_DECLARE_SET_TYPE)
DRAV_SCHED_TEXT_FIELDS(DRAV_SCHED_DECLARE_SET_TEXT)
/* Enabled when val is 1, else disabled. */
int DRAVSchedTaskSetEnable(DRAV_SCHED_TASK *pTask, int val);

#undef DRAV_SCHED_DECLARE_SET_NUMBER
#undef DRAV_SCHED_DECLARE_SET_FLAG
#undef DRAV_SCHED_DECLARE_SET_TYPE
#undef DRAV_SCHED_DECLARE_SET_TEXT

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAVSCHEDSETTER_H */
