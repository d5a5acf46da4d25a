/*
 * The power schedule and the power hardware: the power-on and power-off times
 * of "/etc/power_sched.conf", the wake-up schedule of the hardware-control
 * device, the EuP standby mode and the hardware events.
 */
#ifndef DRAV_POWER_H
#define DRAV_POWER_H

#include <stdint.h>
#include <stdio.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

#define DRAV_POWER_KIND_ON 0
#define DRAV_POWER_KIND_OFF 1
#define DRAV_POWER_SCHED_MAX 100

/* One power-on or power-off time. */
typedef struct {
    int8_t enabled; /* 1: in force */
    int8_t mask;    /* bit n: weekday n (0 Sunday); 127 every day */
    int8_t hour;
    int8_t minute;
} DRAV_POWER_SCHED;

/* The field indexes of a packed entry. */
#define DRAV_POWER_FIELD_ENABLED 0
#define DRAV_POWER_FIELD_MASK 1
#define DRAV_POWER_FIELD_HOUR 2
#define DRAV_POWER_FIELD_MINUTE 3

/* The entries of a kind: their number, 0 without the file, -1. */
int DRAVAutoPowerConfGet(int kind, int max, DRAV_POWER_SCHED *pEntries);
/* Replaces the entries of a kind, keeping the other's: the number written (both
 * kinds) or -1; a failed write leaves the file as it was. */
int DRAVAutoPowerConfSet(int kind, int count, const DRAV_POWER_SCHED *pEntries);
int DRAVAutoPowerValueUnpack(int packed, int field);
int DRAVAutoPowerValuePack(int *pPacked, int field, int value);
/* One section: its header line and an entry a line; 0 or -1. */
int DRAVAutoPowerSectionWrite(FILE *fp, int kind, int count, const DRAV_POWER_SCHED *pEntries);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_POWER_H */
