/*
 * Network and services: the schedules of periodic jobs in "/etc/crontab", one
 * line per job, found by its command text.
 */
#ifndef DRAV_SERVICE_H
#define DRAV_SERVICE_H

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* One job's schedule. */
typedef struct {
    int weekdays;     /* bit n: cron weekday n (0 Sunday); 127 every day */
    int firstHour;    /* 0..23 */
    int hourInterval; /* 0..23; 0 runs at the first hour only */
    int lastHour;     /* 0..23, not below the first hour */
    int minute;       /* 0..59 */
    int runsPerDay;   /* set by DRAVScheduleGet */
    char szCommand[1024];
} DRAVSCHEDULE, *PDRAVSCHEDULE;

/* Writes the job's line (appended with append, else in place of its command's
 * line) and signals the cron daemon; 0 or -1. */
int DRAVScheduleSet(PDRAVSCHEDULE pSched, int append);
int DRAVScheduleSetNoHup(PDRAVSCHEDULE pSched, int append);
/* 1 found, 0 not found (0x2000), -1 on error. */
int DRAVScheduleGet(const char *szCommand, PDRAVSCHEDULE pSched);
/* 0 also when the command has no line; -1 on error. */
int DRAVScheduleRemove(const char *szCommand);
int DRAVScheduleRemoveNoHup(const char *szCommand);
/* Replaces the first line holding szKey by szLine, appends szLine when none holds
 * it, or removes that line when szLine is NULL; signals cron when hup is 1. */
int DRAVCrontabLineUpdate(const char *szKey, const char *szLine, int hup);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_SERVICE_H */
