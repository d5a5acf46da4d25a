/* Running programs without a shell, process lookup and pid files. */
#ifndef QLIBC_PROC_H
#define QLIBC_PROC_H

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Runs szPath with up to four arguments (the first NULL ends them) in a detached
 * child and waits: its exit status, or -1 with 0x2A00. */
int QLIBCExec(const char *szPath, const char *szArg1, const char *szArg2, const char *szArg3,
              const char *szArg4);
/* Runs szPath with a NULL-ended argument vector (element 0 is the program's own
 * name); with fWait the exit status, without it 0 once the program runs; -1. */
int QLIBCExecv(const char *szPath, char *const argv[], int fWait);
/* Runs szfProg with a NULL-ended list of at most 30 arguments for at most
 * ulSecTimeout seconds: its exit status; -1 with 0x2E00 when the time ran out,
 * 0x2A00 when it could not run or did not exit normally, 0x0D00. */
int QLIBCExecTimedWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...);
/* fork with the child's standard streams on the null device. */
int QLIBCProcFork(void);
/* Double fork: 1 in the caller, 0 in a detached grandchild, -1. */
int QLIBCProcForkNoWaitChild(void);

/* One process as "/proc/%d/status" describes it. */
typedef struct _tag_QLIBPROCINFO_ {
    int pid;
    int ppid;
    char name[16];
    char state;
    int uid;
    int gid;
    int euid;
    int egid;
} QLIBPROCINFO;

int QLIBCProcIsPidAlive(int pid);
int QLIBCProcGetByPid(int pid, QLIBPROCINFO **ppInfo);
void QLIBCProcInfoFree(QLIBPROCINFO *pInfo);
int QLIBCProcModuleIsLoad(const char *szModule);
int QLIBCPs(const char *szName, int *pPids, int room);
int QLIBCProcIsAlive(const char *szName);
int QLIBCProcIsRunning(const char *szName);

int QLIBCProcPidFileWrite(const char *szPath);
int QLIBCProcPidFileRead(const char *szPath);
int QLIBCProcSignalByPidFile(const char *szPath, int sig);
int QLIBCProcIsPidFileAlive(const char *szPath);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_PROC_H */
