// The updater's own interface: the run's state, the progress and log files, the
// road of the update mode and the modes' entry. Not a public header of the
// library; the program and its tests include it.
#pragma once

#include <cstdint>

#include "core/cxx/log.h"

// Run codes (positive; 0 is success). -1 exits with 255.
enum UPDT_ERROR_CODE {
    UPDT_ERR_NONE = 0,
    UPDT_ERR_OPEN_CWD = 1,
    UPDT_ERR_RESTORE_CWD = 2,
    UPDT_ERR_CHDIR_PATCH = 3,
    UPDT_ERR_MOUNT_ROOT = 5,
    UPDT_ERR_READ_VERSION = 6,
    UPDT_ERR_READ_PATCH_VERSION = 7,
    UPDT_ERR_READ_MODEL = 8,
    UPDT_ERR_READ_PATCH_MODEL = 9,
    UPDT_ERR_VERSION = 10,
    UPDT_ERR_MODEL = 12,
    UPDT_ERR_MAJOR = 13,
    UPDT_ERR_BACKUP = 15,
    UPDT_ERR_SPACE = 16,
    UPDT_ERR_BOOTLOADER = 19,
    UPDT_ERR_TOO_OLD = 20,
    UPDT_ERR_BOOT = 21,
    UPDT_ERR_STAGING = 26,
    UPDT_ERR_FAILED = -1,
};

// The names of the codes 0 to 50 for readers of the progress file, then NULL.
extern const char *const g_updtResultNames[52];

// One progress report: stage letter and the percentage or the negated code.
struct UPDT_PROGRESS {
    char stage;
    int32_t value;
};

#define UPDT_PROGRESS_FILE "/tmp/update.progress"
#define UPDT_MESSAGE_FILE "/tmp/update.message"
#define UPDT_LOG_FILE "/var/log/dravupdate.log"

// The text for the user in the message file; a failed write changes nothing
// for the caller.
void UPDTMessageSet(const char *szText);

// Writes the text over the start of the status file at szPath (made root's,
// 0644, when missing; what an account left there replaced), through a fresh
// file renamed over it, so that no reader's lock holds up a write and none sees
// half of one: 0, -1 when the file or the fresh one cannot be opened or made,
// -3 when the write fails. The retry flag is kept for callers; no lock is waited
// for, so -2 is no longer given.
int UPDTStatusFileWrite(const char *szPath, const char *szText, int blRetry);
int UPDTProgressSet(char stage, int value);
void UPDTLogRotate(void);
void UPDTLogWrite(const char *szText);

// The updater's diagnostics carry the program's name as their place.
#define UPDT_LOG(fmt, ...) QLIBC_LOG_IN(LOG_ERR, "updater", fmt __VA_OPT__(, ) __VA_ARGS__)

// The installed system of a root directory (caller's record, cleared by the caller).
struct UPDT_SYS_INFO {
    char unique[33];  // model id
    int32_t majorversion;
    int32_t minorversion;
    int32_t version;  // minorversion % 100 + majorversion * 100 (4.0 is 400)
    int32_t buildnumber;
    int32_t buildphase;
};

// A patch's VERSION file (caller's record, cleared by the caller).
struct UPDT_PATCH_VERSION {
    char unique[33];  // model id of the patch
    int32_t majorversion;
    int32_t minorversion;
    int32_t buildphase;
    int32_t buildnumber;
    int32_t version;
    int64_t extractsize;         // KB the new system needs unpacked
    int64_t packageextractsize;  // KB of the unpacked packages
    int64_t indexdbextractsize;  // KB of the unpacked index database
};

// Run flags of the options.
enum {
    UPDT_FLAG_GROUP = 1 << 0,       // -g
    UPDT_FLAG_REINSTALL = 1 << 1,   // -r
    UPDT_FLAG_DECOMPRESS = 1 << 2,  // -x
    UPDT_FLAG_CONFIG = 1 << 3,      // -c
    UPDT_FLAG_DISKCHECK = 1 << 4,   // -d
};

// The process-wide state of one run.
struct UPDT_RUN {
    char szVolume[32];
    char szPatchDir[256];
    int blNetInstall;
    unsigned flags;
    char szEvent[64];
    char szVersionFile[128];
    char stage;
    int code;
    int fdSavedDir;
    int blBootMounted;                // the boot partition is mounted and must be released
    UPDT_PATCH_VERSION patchVersion;  // filled by the analysis
    const char *szArgv0;
};

// A step's result: 0 success, a positive run code, or UPDT_STEP_LEAVE to leave
// the road for the rollback decision without a code of its own.
enum { UPDT_STEP_LEAVE = -1 };

// What a failed step does next.
enum UPDT_ON_FAIL {
    UPDT_FAIL_END,       // straight to the end: nothing on the boot partition to undo
    UPDT_FAIL_ROLLBACK,  // through the rollback decision
};

// Conditions under which a step is passed over (its progress value is still written).
enum {
    UPDT_SKIP_GROUP = 1 << 0,
    UPDT_SKIP_REINSTALL = 1 << 1,
    UPDT_SKIP_NETINSTALL = 1 << 2,
};

enum { UPDT_NO_PROGRESS = -1000 };

struct UPDT_ROAD_STEP {
    const char *szName;
    char stage;          // the stage the step runs in
    int progressBefore;  // written before the step, or UPDT_NO_PROGRESS
    unsigned skip;       // UPDT_SKIP_* bits
    int (*pfnRun)(UPDT_RUN *pRun);
    UPDT_ON_FAIL onFail;
    int progressAfter;  // written after the step succeeded, or UPDT_NO_PROGRESS
    // Undo of the step's own half-done work, run at once when it fails (before
    // the boot partition is released); may be NULL.
    void (*pfnOnFail)(UPDT_RUN *pRun);
};

// The road of the update mode: its steps in order, and the operations of the
// rollback decision and the end. Absent operations (NULL) are not yet built.
struct UPDT_ROAD {
    const UPDT_ROAD_STEP *steps;
    int nSteps;
    int (*pfnBootUnlock)(UPDT_RUN *pRun);     // mount the boot partition; 0 on success
    void (*pfnBootLock)(UPDT_RUN *pRun);      // release it
    int (*pfnRestoreImages)(UPDT_RUN *pRun);  // put the backed-up images back; 0 on success
    int (*pfnRemoveBackup)(UPDT_RUN *pRun);   // remove "<volume>/dravb@ckup"; 0 on success
};

// The modes other than the update; NULL where a mode is not built.
struct UPDT_MODES {
    const UPDT_ROAD *pUpdate;
    int (*pfnDiskCheck)(UPDT_RUN *pRun);
    int (*pfnConfigUpgrade)(UPDT_RUN *pRun);
};

extern const UPDT_MODES g_updtModes;

// The whole program: options, mode choice and the chosen mode; returns the exit status.
int UPDTMain(int argc, char **argv, const UPDT_MODES *pModes);

// The road of the update mode and its fixed ending (rollback decision and end).
int UPDTRunRoad(UPDT_RUN *pRun, const UPDT_ROAD *pRoad);
