// The configuration-upgrade runner and its step tables.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "updater/programs/programs.h"
#include "updater/updater.h"

// Start-up phases of the appliance in which configuration-upgrade steps run.
enum UPDT_CONFIG_EVENT {
    UPDT_CONFIG_EVENT_BEFORE_NETWORK_START = 1,
    UPDT_CONFIG_EVENT_BEFORE_SPACE_ASSEMBLE = 2,
    UPDT_CONFIG_EVENT_BEFORE_VORXD_START = 3,
    UPDT_CONFIG_EVENT_BEFORE_SERVICE_START = 4,
    UPDT_CONFIG_EVENT_ALL = 5,
};

// The installed release as the runner needs it.
struct UPDT_CONFIG_ORG_INFO {
    int32_t build;
    int32_t smallfix;  // -1 when absent
    int32_t event;
};

// One row of a step table; a table ends with a row whose step is NULL.
struct UPDT_CONFIG_UPDATE_ENTRY {
    int32_t build;      // 0: at every upgrade of its phase
    int (*step)(void);  // negative on failure
    int32_t event;
};

extern const UPDT_CONFIG_UPDATE_ENTRY g_updtConfigTable1[];
extern const UPDT_CONFIG_UPDATE_ENTRY g_updtConfigTable2[];

int UPDTConfigUpdateOrgInfoGet(const char *szVersionFile, const char *szEvent,
                               UPDT_CONFIG_ORG_INFO *pInfo);
int UPDTConfigUpdateByVersion(uint32_t build, int event, const UPDT_CONFIG_UPDATE_ENTRY *pTable);
int UpdateNoop(void);

// The configuration-upgrade steps: 0 (or more) on success, negative on failure.
extern "C" {
// The system information file.
int UpdateEventPassToCrypted(void);
int UpdateEventPassCrypt(void);
int UpdateNtpToNtpd(void);
int UpdateNtpdToNtpClient(void);
int UpdateWarningPercentKeys(void);
int MigrateSetConfigureToNo(void);
int MigrateCheckInfoMaxLanPort(void);
int UpdateSataDeepSleepKeys(void);
// Dynamic DNS, SMS, SNMP and VPN.
int UpdateSmsPasswdCrypt(void);
int UpdateSnmpdConf(void);
int UpdateDDNSHeartbeat(void);
int UpdateDDNSConfDNSPod(void);
int UpdateSmsOrange(void);
int UpdateOpenVpnPlugin(void);
// Samba and NFS. UpdateSmbMaxProtocolRemove: "max protocol" out of [global] of one file.
int UpdateSmbpasswd(void);
int UpdateSmbConfStep(void);
int UpdateSmbConf(void);
int UpdateSmbMaxProtocolRemove(const char *szFile);
int UpdateNfsV4Enable(void);
// Host name, network interfaces and the crontab.
int UpdateHostname(void);
int UpdateRemoveWifiConf(void);
int UpdateCrondConf(void);
// Backup settings. UpdateBkpConf: "bkp_shares" to "bkp_folders" in one file.
int UpdateBackupConfs(void);
int UpdateBkpConf(const char *szFile);
// System files, packages and web-server settings.
int UpdateUnlinkManUtil(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateServerCaCrtMove(void);
int UpdateApacheAltPortConf(void);
int UpdateRcdScripts(void);
int UpdateMailConfBackup(void);
// The old system-wide recycle-bin switch as every share's bin (the share code's step).
int UpdateRecycleBinConf(void);
int UpdateIpsecPaths(void);
int UpdateDpkgStatusTruncate(void);
// The old binary event-log rings as text logs under "/var/log/dravlog": the step,
// and one record's body as a text line on fp (nothing for a damaged record or
// an event without a text; 0 always).
int UpdateLogConvert(void);
int UpdateLogRecordConvert(FILE *fp, const void *pBody, size_t cbBody);
// Steps through the subsystems' own operations.
int UpdateZoneinfo(void);
int UpdateNtpConf(void);
int UpdateDDNSPasswdCrypt(void);
int UpdateNsswitch(void);
int MigrateCheckDomainConf(void);
int UpdateWinsNicList(void);
int UpdateSmartTasks(void);
int UpdatePoweroffSchedule(void);
int UpdateAutoUpdateSchedule(void);
// DNS, TFTP, the guest network and backup schedules. UpdateBackupTaskCreate: one
// backup task's crontab line (looked up as szCommand) as a scheduled task;
// UpdateBackupSchedSetting: the commands of one file's scheduled backup tasks;
// UpdateFolderBkpMeta: folder-based backups marked for a metadata update.
int UpdateDomainDns(void);
int UpdateTftpServiceConf(void);
int UpdateGuestNetConf(void);
int UpdateBackupTasks(void);
int UpdateBackupTaskCreate(const char *szCommand, const char *szFile, const char *szSection,
                           int kind);
int UpdateBackupSchedules(void);
int UpdateBackupSchedSetting(const char *szFile, const char *szProgram, const char *szFormat);
int UpdateFolderBkpMetaStep(void);
int UpdateFolderBkpMeta(void);
// Whether the model supports Windows domains; whether it is a domain member
// (0 when that cannot be told).
int UPDTIsSupportDomain(void);
int UPDTIsDomainEnabled(void);
}

// The -c mode with the given tables: 0, or -1 when the version file cannot be
// read or a step failed. UPDTConfigUpgradeMode runs it with the program's tables.
int UPDTConfigUpgradeRun(UPDT_RUN *pRun, const UPDT_CONFIG_UPDATE_ENTRY *pFirst,
                         const UPDT_CONFIG_UPDATE_ENTRY *pSecond);
int UPDTConfigUpgradeMode(UPDT_RUN *pRun);

// The place the runner's diagnostics carry.
#define UPDT_CONFIG_LOG(fmt, ...) \
    QLIBC_LOG_IN(LOG_ERR, "libconfigupdate", fmt __VA_OPT__(, ) __VA_ARGS__)
