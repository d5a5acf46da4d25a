/*
 * High availability: whether it runs on this appliance and, while it does, the
 * proxies to the HA package's library "/usr/drav/dravha/lib/libdravha.so". The
 * library is opened on demand and shared by reference count; each proxy takes
 * and drops one reference around its call. A proxy called from one of the
 * storage web programs runs its entry point at a raised CPU and I/O priority.
 */
#ifndef DRAV_HA_H
#define DRAV_HA_H

#include <stdint.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* 1 when high availability runs, else 0. Only regular files owned by root count
 * as the markers "/tmp/.ha.running" and "/tmp/.ha.not.running". */
int DRAVHAIsRunning(void);
/* 1 when HA runs and the process is one of the storage web programs. */
int HAStorageCGICallerTest(void);
/* 1 after storing the nice value and the I/O priority of the process, else 0. */
int DRAVHAGetPriority(int *pNice, int *pIOPrio);
void DRAVHASetPriority(int nice, int ioPrio);

/* 0 with a reference to the open library; -2 when HA does not run; -1 when the
 * library cannot be opened or initialised. */
int DRAVHADlInit(void);
/* 0 with a reference taken and the entry point's address in *ppFP (NULL when the
 * library lacks it); -2 when HA does not run; -1 otherwise. */
int DRAVHADlGetFP(const char *szName, void **ppFP);
/* Drops one reference; the last one closes the library. */
void DRAVHADlClose(void);

/* The proxies pass their arguments through unchanged and give the entry point's
 * result; when HA does not run or the library or the entry point is missing they
 * give -1, HALibNodeRoleGet and DRAVHALibGetPartitionSize 0. */
/* The heartbeat interface of the pair (callers give 16 bytes). */
int HALibGetHeartbeatIF(char *szIF, int cbIF);
/* An event for the other node, and for the pair's log. */
int HALibLogMessageSend(int kind, int level, const char *szText, const char *szUser);
int HALibLogMessageWrite(int kind, int level, const char *szText, const char *szUser);
/* The role of this node in the pair. */
int HALibNodeRoleGet(void);
/* The replicated device of a space (callers give 128 bytes). */
int DRAVHALibDrbdNameGet(const char *szSpace, char *szDev, int cbDev);
/* Replication of a space set up on, grown with, or removed from the device under it. */
int DRAVHALibSpaceCreate(const char *szSpace, const char *szDev);
int DRAVHALibSpaceExpandResize(const char *szSpace, const char *szDev);
int DRAVHALibSpaceDelete(const char *szDev);
/* The size the pair requires of a disk's partition (3 the data partition, 0 the
 * whole disk). */
uint64_t DRAVHALibGetPartitionSize(const char *szDisk, int partNum);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_HA_H */
