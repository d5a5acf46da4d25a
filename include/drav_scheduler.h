/*
 * Scheduled tasks: the task record, its named values, the date record and the
 * next trigger time, task-list sorting and the record of a task back-end. The
 * accessors of the task record are declared in dravschedsetter.h and
 * dravschedgetter.h.
 */
#ifndef DRAV_SCHEDULER_H
#define DRAV_SCHEDULER_H

#include <stddef.h>

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* The ids of the two back-ends: a task's backend, a back-end's id. */
#define DRAV_SCHED_BACKEND_GENERAL (-2)   /* "dravschedule" */
#define DRAV_SCHED_BACKEND_AUTOPOWER (-3) /* "dravautopower" */

/* One scheduled task; lists link through next. Every text is NUL-terminated. */
typedef struct _tag_DRAV_SCHED_TASK {
    struct _tag_DRAV_SCHED_TASK *next;
    long backend; /* DRAV_SCHED_BACKEND_GENERAL or DRAV_SCHED_BACKEND_AUTOPOWER */
    long id;      /* -1: not stored yet */
    unsigned long owner;
    char szName[4096];
    char szNextTriggerTime[1024]; /* "%04u-%02u-%02u %02u:%02u" or "N/A"; never stored */
    int state;                    /* DRAV_SCHED_STATE */
    int type;                     /* DRAV_SCHED_TYPE */
    char szWeek[8];               /* Sunday first; '0' not on that day */
    unsigned long startYear;
    unsigned long startMonth;
    unsigned long startDay;
    unsigned long runHour;
    unsigned long runMin;
    unsigned long repeatHour;
    unsigned long lastWorkHour;
    char szEditDialog[1024];
    char szEditForm[1024];
    int bSimpleEditForm;
    int bListable;
    int bCanEditName;
    int bCanEditOwner;
    int bCanRunAppSameTime;
    int bCanRunTaskSameTime;
    int bCanRunFromUI;
    int bCanDeleteFromUI;
    int bCanEditFromUI;
    char szApp[1024];
    char szAppName[1024];
    char szAppArgs[8192];
    char szAction[1024];
    char szCmd[16384];
} DRAV_SCHED_TASK;

typedef enum {
    DRAV_SCHED_TYPE_ONCE = 0,
    DRAV_SCHED_TYPE_DAILY = 1,
    DRAV_SCHED_TYPE_WEEKLY = 2,
    DRAV_SCHED_TYPE_MONTHLY = 3,
    DRAV_SCHED_TYPE_YEARLY = 4
} DRAV_SCHED_TYPE;

typedef enum {
    DRAV_SCHED_STATE_DISABLED = 0,
    DRAV_SCHED_STATE_ENABLED = 1,
    DRAV_SCHED_STATE_NOT_EXISTED = 2
} DRAV_SCHED_STATE;

/* One named value; a table ends with {-1, NULL}. */
typedef struct {
    int value;
    const char *name;
} DRAV_SCHED_ENUM;

extern const DRAV_SCHED_ENUM DRAVSchedTypeList[];  /* "once" ... "yearly" */
extern const DRAV_SCHED_ENUM DRAVSchedStateList[]; /* "disabled", "enabled", "NotExisted" */

const char *DRAVSchedEnumToName(const DRAV_SCHED_ENUM *enum_list, int value);
int DRAVSchedEnumFromName(const DRAV_SCHED_ENUM *enum_list, const char *szName);

int DRAVSchedTaskFree(DRAV_SCHED_TASK *pTask);
void DRAVSchedTaskListFree(DRAV_SCHED_TASK **pTaskList);

/* Hash of "key"="value" texts to task and back; "cmd" is Base64 in the hash. */
int DRAVSchedTaskFromHash(DRAV_SCHED_TASK *pTask, const QLIBSZHASH *pHash);
int DRAVSchedTaskToHash(QLIBSZHASH **ppHash, const DRAV_SCHED_TASK *pTask);

/* A local date: year, month 1..12, day, weekday 0 Sunday, hour, minute. */
typedef struct {
    int year;
    int month;
    int day;
    int weekday;
    int hour;
    int minute;
} DRAV_SCHED_DATE;

int DRAVSchedDateNow(DRAV_SCHED_DATE *pDate);
int DRAVSchedDateNormalize(DRAV_SCHED_DATE *pDate);
int DRAVSchedDateCompare(const DRAV_SCHED_DATE *pDate1, const DRAV_SCHED_DATE *pDate2);
int DRAVSchedDateParse(const char *szDateOrg, DRAV_SCHED_DATE *pDate);
int DRAVSchedTimeParse(const char *szTimeOrg, DRAV_SCHED_DATE *pDate);
int DRAVSchedTaskTriggerDateGet(DRAV_SCHED_TASK *pTask);
/* order 1 ascending, else descending. */
int DRAVSchedTaskListSort(DRAV_SCHED_TASK **pTaskList, const char *szKey, int order);
int DRAVSchedTaskListSortByKey(DRAV_SCHED_TASK **pTaskList, int keyIndex, int order);
/* Results live in static buffers of 4096 bytes that every call rewrites. */
const char *DRAVSchedFlagsFromNames(const char *szNames, const char *const *names, int count);
const char *DRAVSchedFlagsToNames(const char *szFlags, const char *const *names, int count);
void DRAVSchedRandSeedOnce(void);

/* The operations of one task back-end. */
typedef struct {
    long id;
    const char *szName;
    int (*fnSync)(void);
    int (*fnCreate)(DRAV_SCHED_TASK *pTask);
    int (*fnSet)(DRAV_SCHED_TASK *pTask);
    int (*fnDelete)(long id);
    int (*fnGetDefault)(DRAV_SCHED_TASK *pTask);
    int (*fnIsOwned)(long id);
    int (*fnGetById)(long id, DRAV_SCHED_TASK *pTask);
    int (*fnRun)(DRAV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, size_t cbComment);
    int (*fnList)(DRAV_SCHED_TASK **pTaskList, int (*filter)(const DRAV_SCHED_TASK *pTask));
} DRAV_SCHED_BACKEND;

/* The general back-end "dravschedule" (id -2). */
int dravschedule_init(const char *szName, DRAV_SCHED_BACKEND *pBackend);
/* The automatic power back-end "dravautopower" (id -3): the power schedule's
 * entries as tasks. */
int dravautopower_init(const char *szName, DRAV_SCHED_BACKEND *pBackend);

/* The task operations over the registered back-ends. */
DRAV_SCHED_TASK *DRAVSchedTaskAlloc(void);
int DRAVSchedBackendInit(void);
int DRAVSchedTaskGetDefault(DRAV_SCHED_TASK *pTask);
int DRAVSchedTaskGetById(long id, DRAV_SCHED_TASK *pTask);
int DRAVSchedTaskCreate(DRAV_SCHED_TASK *pTask);
int DRAVSchedTaskEdit(DRAV_SCHED_TASK *pTask);
/* id -1: the default task of the task's back-end; else the stored task. */
int DRAVSchedTaskLoad(long id, DRAV_SCHED_TASK *pTask);
/* Creates the task when its id is -1, else edits it. */
int DRAVSchedTaskSave(DRAV_SCHED_TASK *pTask);

/* One run of the "task_scheduler" plug-ins of an event. */
typedef struct {
    QLIBPLUGIN plugin;
    int RESULT;
    DRAV_SCHED_TASK *pOrgTask;
    DRAV_SCHED_TASK *pNewTask;
} DRAV_SCHED_PLUGIN_CTX;

int DRAVSchedPluginInit(DRAV_SCHED_PLUGIN_CTX *pCtx, const char *szEvent, DRAV_SCHED_TASK *pOrgTask,
                        DRAV_SCHED_TASK *pNewTask);
/* action: QLIBPLUGIN_ACTION_PRE or QLIBPLUGIN_ACTION_POST. */
int DRAVSchedPluginRun(int action, DRAV_SCHED_PLUGIN_CTX *pCtx);
int DRAVSchedPluginExit(DRAV_SCHED_PLUGIN_CTX *pCtx);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_SCHEDULER_H */
