/*
 * A stand-in for the HA package's library, for the tests of its proxies. Each
 * entry point answers from "/tmp/dravha_stub.state" (lines "Name=value": the
 * result of an entry point, or the text it writes out) and appends one line to
 * "/tmp/dravha_stub.calls": its name, its arguments and the caller's nice value
 * and I/O priority at the time, separated by tabs. Loading and unloading the
 * library log "load" and "unload". Builds with DRAVHA_STUB_WITHOUT_ENV_INIT or
 * DRAVHA_STUB_WITHOUT_NODE_ROLE leave out HAEnvPathInit or HANodeRoleGet.
 */
#define _GNU_SOURCE
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/support/stub_state.h"
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#define STATE_FILE "/tmp/dravha_stub.state"
#define CALLS_FILE "/tmp/dravha_stub.calls"

static int StateGet(const char *name, char *value, size_t room) {
    return StubStateGet(STATE_FILE, name, value, room);
}

static long StateNumber(const char *name) {
    char value[64];
    return StateGet(name, value, sizeof(value)) ? strtol(value, NULL, 0) : 0;
}

/* Appends name, the tab-separated fields of fmt, and the priority fields. */
static void LogCall(int withPriority, const char *name, const char *fmt, ...) {
    FILE *fp = fopen(CALLS_FILE, "ae");
    va_list ap;
    if (fp == NULL) return;
    fputs(name, fp);
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    if (withPriority) {
        fprintf(fp, "\tnice=%d\tioprio=0x%04lx", getpriority(PRIO_PROCESS, 0),
                syscall(SYS_ioprio_get, 1, getpid()));
    }
    fputc('\n', fp);
    fclose(fp);
}

/* The text of the state line written out, when the room allows; 0 or -1. */
static int WriteOut(const char *name, char *out, int room) {
    char value[256];
    if (!StateGet(name, value, sizeof(value)) || room <= 0 || strlen(value) >= (size_t)room)
        return -1;
    memcpy(out, value, strlen(value) + 1);
    return 0;
}

__attribute__((constructor)) static void Loaded(void) {
    LogCall(0, "load", "");
}

__attribute__((destructor)) static void Unloaded(void) {
    LogCall(0, "unload", "");
}

#ifndef DRAVHA_STUB_WITHOUT_ENV_INIT
int HAEnvPathInit(void) {
    LogCall(1, "HAEnvPathInit", "");
    return (int)StateNumber("HAEnvPathInit");
}
#endif

int HAGetHeartbeatIF(char *buf, int room) {
    LogCall(1, "HAGetHeartbeatIF", "\t%d", room);
    return WriteOut("HAGetHeartbeatIF", buf, room);
}

int HALogMessageSend(int kind, int level, const char *text, const char *user) {
    LogCall(1, "HALogMessageSend", "\t%d\t%d\t%s\t%s", kind, level, text, user);
    return (int)StateNumber("HALogMessageSend");
}

int HALogMessageWrite(int kind, int level, const char *text, const char *user) {
    LogCall(1, "HALogMessageWrite", "\t%d\t%d\t%s\t%s", kind, level, text, user);
    return (int)StateNumber("HALogMessageWrite");
}

#ifndef DRAVHA_STUB_WITHOUT_NODE_ROLE
int HANodeRoleGet(void) {
    LogCall(1, "HANodeRoleGet", "");
    return (int)StateNumber("HANodeRoleGet");
}
#endif

int DRAVDrbdNameGet(const char *space, char *out, int room) {
    LogCall(1, "DRAVDrbdNameGet", "\t%s\t%d", space, room);
    return WriteOut("DRAVDrbdNameGet", out, room);
}

int DRAVHASpaceCreate(const char *space, const char *dev) {
    LogCall(1, "DRAVHASpaceCreate", "\t%s\t%s", space, dev);
    return (int)StateNumber("DRAVHASpaceCreate");
}

int DRAVHASpaceDelete(const char *dev) {
    LogCall(1, "DRAVHASpaceDelete", "\t%s", dev);
    return (int)StateNumber("DRAVHASpaceDelete");
}

int DRAVHASpaceExpandResize(const char *space, const char *dev) {
    LogCall(1, "DRAVHASpaceExpandResize", "\t%s\t%s", space, dev);
    return (int)StateNumber("DRAVHASpaceExpandResize");
}

uint64_t DRAVHAGetPartitionSize(const char *disk, int part) {
    char value[64];
    LogCall(1, "DRAVHAGetPartitionSize", "\t%s\t%d", disk, part);
    return StateGet("DRAVHAGetPartitionSize", value, sizeof(value)) ? strtoull(value, NULL, 0) : 0;
}
