// The two step tables. A row joins its table when its step is built; their
// order is the order of execution.
#include "updater/configupdate/configupdate.h"

// Rows stand in ascending order of build, and a row is due while the installed build is not above
// its number. From 2600, the rows up to 2532 are skipped and those from 2615 on run; from 2500,
// UpdateNtpToNtpd runs before UpdateNtpdToNtpClient. Two rows may share a number, as 2205 does,
// and both run.
const UPDT_CONFIG_UPDATE_ENTRY g_updtConfigTable1[] = {
    {2178, UpdateEventPassToCrypted, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2198, UpdateSmbpasswd, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2205, UpdateEventPassCrypt, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2205, UpdateSmsPasswdCrypt, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2520, UpdateNtpToNtpd, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2532, UpdateSnmpdConf, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2615, UpdateNtpdToNtpClient, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {2636, UpdateDDNSHeartbeat, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {3186, UpdateSmbConfStep, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {3744, UpdateDDNSConfDNSPod, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {3763, UpdateSmsOrange, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {3767, UpdateWarningPercentKeys, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {3790, UpdateOpenVpnPlugin, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {3792, UpdateNfsV4Enable, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {0, nullptr, UPDT_CONFIG_EVENT_ALL},
};

// Build 0 makes a row due whatever the installed build, so these steps have to bear being
// repeated. With the event "all" they run in row order, not in the order of the phases.
const UPDT_CONFIG_UPDATE_ENTRY g_updtConfigTable2[] = {
    {0, MigrateSetConfigureToNo, UPDT_CONFIG_EVENT_BEFORE_SPACE_ASSEMBLE},
    {0, UpdateNoop, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {0, MigrateCheckInfoMaxLanPort, UPDT_CONFIG_EVENT_BEFORE_NETWORK_START},
    {0, UpdateSataDeepSleepKeys, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {0, UpdateSmbConf, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {0, nullptr, UPDT_CONFIG_EVENT_ALL},
};
