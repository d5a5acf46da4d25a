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

/* The wake-up schedule of the hardware-control device: slots of minute, hour
 * and weekday mask (bit 0 Sunday). */
typedef struct {
    int32_t count;   /* slots in use */
    int32_t enabled; /* 1 when a power-on entry is enabled */
    uint8_t slots[DRAV_POWER_SCHED_MAX][3];
} DRAV_POWERON_HW_SCHED;

/* One hardware event for the device. */
typedef struct {
    int32_t code;
    int32_t length; /* the caller's text length */
    char text[128]; /* at most 127 bytes, NUL at byte 127 */
} DRAV_HW_EVENT;

#define DRAV_HW_EVENT_POWERON_SCHED 0x5700
#define DRAV_HW_EVENT_NO_POWERON_SCHED 0x5701

/* Pushes the enabled power-on entries to the hardware; 0 or -1. */
int DRAVAutoPowerOnSet(void);
/* Sets the EuP mode as Wake-on-LAN and the power-on schedule need; 0 or -1. */
int DRAVEupStatusModify(void);
int DRAVSuperioEupControl(int on);
/* Writes a schedule given in local time in UTC, then sends 0x5700 or 0x5701. */
int DRAVAutoPowerOnHwSet(const DRAV_POWERON_HW_SCHED *pSched);
/* 0, or negative. */
int DRAVHwEventSend(int code, int length, const char *szText);
/* Raw 9600 baud 8N1; 0, or -1 for a negative descriptor. */
int DRAVUartSetup(int fd);
int DRAVSupportUart2(void);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_POWER_H */
