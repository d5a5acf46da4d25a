/*
 * Network and services: the schedules of periodic jobs in "/etc/crontab" (one
 * line per job, found by its command text), the Windows-domain state
 * (membership, workgroup or realm, SIDs, trusted domains), the steps of a domain
 * join that talk to the domain (join command, Kerberos login, workgroup and
 * controller lookups, the join state file) and the domain user and group lists
 * with their databases, the identifiers of the built-in services; the event
 * log with its texts, the time zone and the NTP configuration lines; PPPoE and
 * the dynamic-DNS daemon; the control of the daemons by service mask, FTP,
 * SFTP and AFP with the Time Machine share; the services' links under
 * "/var/services" and the users' home paths.
 */
#ifndef DRAV_SERVICE_H
#define DRAV_SERVICE_H

#include <time.h>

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

/* The number of internal LAN ports (at least 1 unless the model says otherwise). */
int DRAVNetInternalLANPortNum(void);
/* 1 when Wake-on-LAN is on for the interface, else 0. */
int DRAVNetWOLIsEnabled(const char *szIf);

/* Network interfaces, their counters, ports in use and reachability. */
typedef struct {
    char szName[16];
    unsigned char hwAddr[6]; /* as the kernel reports it */
    char szAddr[70];         /* IPv4 "%d.%d.%d.%d"; empty when it has none */
    int linkState;           /* 2 running (IFF_RUNNING), else 0 */
    int flags;               /* the kernel's interface flags, sign-extended */
    char reserved[12];       /* not filled */
    char szNetmask[20];
} DRAV_NET_IF_INFO;

typedef struct {
    int valid; /* 1 in every allocated record */
    char szName[16];
    long long rxBytes;
    long long txBytes;
    long long rxPackets;
    long long txPackets;
} DRAV_NET_STAT;

typedef struct {
    char szAddr[46]; /* as inet_ntop writes it */
    int family;      /* 2 IPv4, 10 IPv6 */
} DRAV_NET_ADDR;

/* Selectors (4 may be added: the HA heartbeat interface stays listed): 1 no bond
 * masters or VLAN interfaces, 2 no bond slaves or real devices of listed VLAN
 * interfaces, 3 (or 8 and above) all. The number of interfaces up and selected,
 * at most n records filled (pIfInfo NULL: only counted); -1. */
int QLIBNetGetInterfaceInfo(DRAV_NET_IF_INFO *pIfInfo, int n, int selector);
/* 1 when the selector lists the interface, else 0 (0xBC00 when it does not). */
int DRAVNetIsDevTypeMatch(const char *szIf, int selector);
int DRAVNetIsBridgePort(const char *szIf);
DRAV_NET_STAT *DRAVNetStatAlloc(int n);
void DRAVNetStatFree(DRAV_NET_STAT *pStat);
/* Up to n interfaces' counters in name order; their number, -1. */
int DRAVNetStatGetAll(DRAV_NET_STAT *pStat, int n);
/* The distinct local ports in [low, high] of TCP (protocol 1) or UDP sockets;
 * *pnPorts: the capacity on entry, the number found on return. 0 or -1. */
int DRAVNetPortUsedGet(int *pPorts, int *pnPorts, int low, int high, int protocol);
/* 1 when a TCP connection to the host and port is made within timeout seconds
 * per attempt, else 0. */
int DRAVNetIsConnected(const char *szHost, int port, int timeout);
/* The host's addresses (at most n stored; with bCountAll the rest counted);
 * their number. */
int DRAVNetNetBIOSLookup(const char *szHost, DRAV_NET_ADDR *pAddr, int n, int bCountAll);
/* The host name without its domain into 64 bytes: 1, 0 when empty, -1. */
int DRAVILnxGetHostname(char *szName);
/* The interface's configured IPv4 address: 1, 0 when selector 2 does not list
 * it, -1. */
int DRAVILnxGetIP(const char *szIf, char *szIP, int cb);
/* 1 when the interface is set to DHCP, else 0. */
int BlDRAVLnxIsDHCP(const char *szIf);

/* Network configuration files: the resolver, interface files and the DHCP
 * server's files, and the address tests. */
typedef struct {
    int blStatic; /* nonzero: fixed address; 0: DHCP */
    int blOnBoot; /* nonzero: the interface comes up at boot */
    char reserved[22];
    char szIP[20];
    char szMask[20];
} DRAV_NET_IP_CONF;

/* Types: 1 plain interface, 2 bridge, 3 bridge that is the local LAN, 4 port of
 * a bridge. */
typedef struct {
    int type;
    char szIf[16];
    char szPartner[16]; /* the member of a bridge (2, 3), the bridge of a port (4) */
} DRAV_NET_BRIDGE_CONF;

typedef struct {
    int reserved1;
    int reserved2;
    int leaseTime; /* seconds */
    char szRangeStart[20];
    char szRangeEnd[20];
    char szIf[16];
    char szDomainSearch[4096];
    char szDNS1[20];
    char szDNS2[20];
    char szNetmask[20];
    char szGateway[20];
    char reserved3[4096];
    char szTag[20];
} DRAV_DHCP_SERVER_CONF;

/* 2 IPv4, 10 IPv6, else 0. */
int DRAVNetIPFamilyGet(const char *szAddr);
/* The numbers of a dotted address into four ints: how many were read. */
int DRAVNetIPSplit(const char *szIP, int *pParts);
int DRAVNetIsIPAddr(const char *szIP);
/* 1 for a contiguous netmask, then rewritten as "%d.%d.%d.%d"; else 0. */
int DRAVNetIsIPMask(char *szMask);
/* The prefix length of a netmask of four numbers; 0 when it is none. */
int DRAVNetMaskLenGet(const int *pParts);
int DRAVNetDNSSet(const char *szServer);
int DRAVNetDNSListSet(QLIBSZLIST *pList);
/* "static" or "auto". */
int DRAVNetDNSModeSet(const char *szMode);
int DRAVNetDNSUpdate(void);
int DRAVNetBridgeConfSet(const DRAV_NET_IP_CONF *pIP, const DRAV_NET_BRIDGE_CONF *pBridge);
/* The server switched on (its settings written first) or off (the settings on
 * file kept): 1 on success, 0 on failure. */
int DRAVNetDHCPServerConfSet(const DRAV_DHCP_SERVER_CONF *pConf, int enable);
/* The settings written, then the server switched on or off, in one call: 1 on
 * success, 0 on failure. */
int DRAVNetDHCPServerConfWrite(const DRAV_DHCP_SERVER_CONF *pConf, int enable);

/* One join request; the join steps work on a copy of it. */
typedef struct _tag_DRAV_WIN_JOIN_INFO_ {
    int iMode;       /* 1 join the domain szName, 0 return to the workgroup szName */
    int blKeepSamba; /* nonzero: leave Samba as it is */
    const char *szName;
    const char *szUser; /* administrator account, without domain prefix and realm */
    const char *szPassword;
    char szDCList[128]; /* domain controllers, comma separated, each with an optional port */
    char szKDCList[8196];
    char szRealm[256];
    char szNetbiosDomain[128];
} DRAV_WIN_JOIN_INFO;

/* Domain membership and information. */
int WINIQuery1(char *szDomain, int cbDomain, int *pblMember, int *pblSambaEnabled);
int DRAVWinSambaIsEnabled(void);
int DRAVWinSecurityIsADS(void);
int DRAVWinWorkgroupGet(char *szWorkgroup, int cbWorkgroup);
int DRAVWinDomainInfoGet(const char *szKey, char *szValue, int cbValue);
int DRAVWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
    __attribute__((format(printf, 2, 3)));
int DRAVWinDomainDCRecentGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC);
int DRAVDomainNameGetBySid(const char *szSid, char *szName, int cbName);
int DRAVWinDomainSIDGet(char *szSID, int cbSID);
int DRAVWinTrustDomainNetbiosGet(const char *szFQDN, char *szDomain, int cbDomain);
int DRAVWinTrustDomainFQDNGet(const char *szDomain, char *szFQDN, int cbFQDN);
int DRAVWinTrustDomainInfoUpdate(void);
int DRAVWinTrustDomainListGet(QLIBSZLIST **pListTrust);
int DRAVWinIsEnableTrustDomain(void);
int DRAVWinTrustDomainEnableSet(int blEnable);

/* Join commands, Kerberos login and the join state file. */
int DRAVWinState1Set(const char *szKey, const char *szValue);
int WINICheckAndJoinDomain(const DRAV_WIN_JOIN_INFO *pWork, int blAds, int blSign);
int WINIDoKrb5Login(const DRAV_WIN_JOIN_INFO *pWork, int blWithIP);
int DRAVWinKrb5ConfCreate(const DRAV_WIN_JOIN_INFO *pWork, int blWithIP, int blFirst);
int WINIWorkgroup(char *szOut, int cbOut, const char *szList);
int WINIReadADSWorkgroup(char *szOut, int cbOut);
int DRAVWinISearchLDAP(const char *szRealm);
int DRAVWinIGetKDCIP(char *szBuf, int cbBuf);
int DRAVWinPDCIPGet(char *szBuf);
void DRAVWinWbinfoAuthUserSet(const char *szDomain, const char *szUser, const char *szPassword);
int DRAVWinWbinfoAuthUserGet(char *szDomain, int cbDomain, char *szUser, int cbUser,
                             char *szPassword, int cbPassword);

/* Domain user (type 0) and group (type 1) lists and their databases. */
#define DRAV_WIN_UG_USER 0
#define DRAV_WIN_UG_GROUP 1
struct sqlite3;
int DRAVWinDomainUGListBuild(int type, const char *szDomain);
int DRAVWinDomainUserListRefresh(int blForce);
int DRAVWinDomainListIsStale(const char *szPath);
int DRAVWinDomainDBBuild(int type);
int DRAVWinsDbCheckDomainUserExist(struct sqlite3 *pDomainDb, const char *szName, char *szRealName,
                                   int cbRealName);
int DRAVWinsBdbExpireTimeGet(QLIBBDB *pDb, char **ppValue);
int DRAVWinsBdbIsNeedToRebuild(QLIBBDB *pDb);
int DRAVWinNavixCacheClear(void);
/* The domain's groups in the local group cache (drav_share.h's DRAVGroupDB*). */
int DRAVGroupAddDomainAdminGrp(void);
int DRAVGroupDomainListRefresh(int blForce);

/* Advanced Samba options of [global] in "/usr/drav/etc/smbinfo.conf". */
typedef struct {
    int blFollowSymlinks;
    int blWideLinks; /* written also as "allow insecure widelinks" */
    int blMsdfsRoot;
    int iLogLevel;
    int blEnableVetoFiles;
    char szVetoFiles[1024];
    int blServerSigning;
    int blDirsort; /* "vfs objects" is exactly "dirsort" */
    int blEnableNt4Enum;
    int blResetOnZeroVc;
    int blAdvancedDomainOption;
    int iWinbindExpandGroups; /* 1..99; other values read as 1 */
    char szRegisterNic[1024]; /* comma-separated interface names */
} DRAV_WIN_ADVCONF;

int DRAVWinAdvConfGet(DRAV_WIN_ADVCONF *pConf);
/* part: 1 the file-system options, 2 the domain options, 3 both; 0 or -1. */
int DRAVWinAdvConfSet(DRAV_WIN_ADVCONF conf, int part);
/* Keeps the names of interfaces that are up now; the number left, or -1. */
int DRAVWinNicCheck(QLIBSZLIST *pList);
/* A service on (1) or off (0) on a database's line of "/etc/nsswitch.conf". */
int DRAVNssServiceSet(const char *szDatabase, const char *szService, int blAdd);
int DRAVNssWinbindSet(int blEnable);
int DRAVNssLdapSet(int blEnable);

/* Domain join and leave: joins szName (ADS first, then NT4) or returns to the
 * workgroup szName; a failed change puts the saved Samba files back. 0 or -1. */
int DRAVWinJoin1(const DRAV_WIN_JOIN_INFO *pInfo);
/* 1 starts Samba, another value stops it: 1 when done, else -1. */
int DravWinNetwork(int blStart);
int DRAVWinDomainJoinedSet(int blJoined);
/* Drops the keys that begin with '#' or ';' (0x0200 when memory runs out). */
int DRAVWinMarkElementsTrim(QLIBSZHASH **ppHash);
/* The domain membership (as WINIQuery1). */
int DRAVWinQuery1(char *szDomain, int cbDomain, int *pblMember, int *pblSambaEnabled);
/* The join's steps on the working copy. */
int ErrWINISmbConfModify1(const DRAV_WIN_JOIN_INFO *pWork, int blAds, int blSign);
int WININt4Join(DRAV_WIN_JOIN_INFO *pWork);
int WINIAdsJoinSetConf(const DRAV_WIN_JOIN_INFO *pWork, int blSign);

/* A built-in service: 1 web, 2 photo, 3 NetBackup, 4 download, 5 video,
 * 6 music, 7 mysql, 8 spool, 9 vigilox, 10 homes, 11 pgsql; 0 none. */
typedef int SERV_SHARE_ID;
SERV_SHARE_ID DRAVServiceIdGet(const char *szShareName);
int DRAVServiceIsSupported(SERV_SHARE_ID id);

/* The built-in services' places: each is reached through its link under
 * "/var/services" (created 0755), whose target is an absolute path of at most
 * 51 bytes such as /volume1/web, /volume1/@download or /volume1/@database/mysql. */
typedef struct _tag_DRAV_SERVICE_INFO_ {
    int id;
    int linked; /* 1 when the link points at an existing directory */
    char name[52];
    char linkPath[52];
    char enableKey[52]; /* key of "/etc/dravinfo.conf"; empty for the spool */
    char linkTarget[52];
    char volumePath[52];
    char sharePath[128]; /* relative to the volume root */
    int supported;
    int shareType;           /* 0 "@name", 1 the share "name", 2 "@database/name" */
    int flag;                /* 1 for every service but the spool and the homes */
    int volumeKindMask;      /* DRAV_VOLUME_* kinds it may live on */
    int excludedFileSystems; /* bit n: file-system id n */
    int external;            /* 1 on a USB or eSATA volume */
} DRAV_SERVICE_INFO;

/* The answer of DRAVServiceHomePathCheck: this header, then the user name and
 * the home path in the same heap block. */
typedef struct _tag_DRAV_SERVICE_HOME_CHECK_RESULT_ {
    int totalSize; /* the header's size plus both strings with their NULs */
    int checkService;
    int checkUser;
    int userKind; /* DRAV_USER_TYPE_LOCAL, _DOMAIN or _LDAP */
    char *userName;
    char *homePath;
    int homesEnabled;
    int expired;
} DRAV_SERVICE_HOME_CHECK_RESULT;

/* 1 linked, 0 no link or a dangling one, -1 (0x0D00 an id outside 1 to 11). */
int DRAVServiceSettingGet(SERV_SHARE_ID id, DRAV_SERVICE_INFO *pServ);
/* The link's target and its volume root: 1 when the target is a directory, 0 when
 * not or without the link, -1 (0xE200 no link, 0x0100 a target that does not fit). */
int DRAVServiceVolumeGetByLink(const char *szLinkPath, char *szValue, int cbValue, char *szVolPath,
                               int cbVolPath);
/* 0 or -1; a target of 52 bytes or more is refused (0x0D00). */
int DRAVServiceLinkSet(SERV_SHARE_ID id, const char *szTarget);
/* 0 also without the link, -1. */
int DRAVServiceLinkRemove(SERV_SHARE_ID id);
/* 1 the absolute path lies in a user's home and passes the checks asked for, 0
 * not, -1; *ppResult (NULL or an earlier result) is grown and left to the caller
 * whenever it was built. */
int DRAVServiceHomePathCheck(const char *szPath, int checkService, int checkUser,
                             DRAV_SERVICE_HOME_CHECK_RESULT **ppResult);
/* From the keys "user name" and "home path"; 0 or -1. */
int DRAVServiceHomeCheckResultAlloc(DRAV_SERVICE_HOME_CHECK_RESULT **ppResult, QLIBSZHASH *pszConf);
void DRAVServiceHomeCheckResultFree(DRAV_SERVICE_HOME_CHECK_RESULT *p);
/* 1 when user homes are on for the kind (1 local, 2 domain, 8 LDAP); pUid may be NULL. */
int DRAVServiceUserHomeIsEnabled(int kind, const int *pUid);

/* The event log. Kinds: 1, 2 "System", 3 "Connection", 4 "CurrentConnection",
 * 5 "Backup", 6 "UsbCopy", 7 "NetworkBackup"; levels 1 information, 2 warning,
 * 3 error. */
typedef struct {
    int facility;
    int priority;
    const char *szTime;
    const char *szHost;
    const char *szKind;
    const char *szMsg;
} DRAV_SYSLOG_MSG;

/* The event's text in the language with "@1".."@4" replaced by the non-empty
 * arguments (NULL ones leave their marker); the caller frees it. NULL when the
 * event has no text. */
char *DRAVLogEventTextGet(unsigned long ulEventId, const char *szLang, const char *szArg1,
                          const char *szArg2, const char *szArg3, const char *szArg4);
/* The local time as "%Y/%m/%d %H:%M:%S" in a buffer the next call overwrites. */
char *DRAVLogTimeStrGet(time_t t);
int DRAVLogSet1(int kind, int level, unsigned long ulEventId, const char *szArg1,
                const char *szArg2, const char *szArg3, const char *szArg4);
int DRAVLogSyslogSend(int kind, int level, const char *szText, const char *szUser);
int DRAVLogSyslogSocketWrite(int sock, const DRAV_SYSLOG_MSG *pMsg);

/* The time zone and the NTP configuration lines. */
int DRAVZoneGet(char *szZone, int cbZone, int *pcbLength);
int DRAVZoneIsDayLightSaving(int *pblDayLight);
/* 1 on success, -1 on failure; blDayLight is the caller's view of the clock's
 * UTC line and is not read. */
int DRAVZoneSet(const char *szZone, int blDayLight);
int DRAVNtpConfLineUpdate(const char *szKey, const char *szLine);

/* PPPoE and dynamic DNS. */
typedef struct {
    char szIF[16];       /* the Ethernet interface ("ETH") */
    char szUser[256];    /* the account name as typed ("USER", '#' stored escaped) */
    char szPassword[32]; /* kept in "/etc/ppp/pap-secrets" */
} DRAV_PPPOE_CONF;

typedef struct _tag_DRAV_DDNS_SECTION_ {
    char szName[16]; /* cut to 15 characters */
    struct _tag_DRAV_DDNS_SECTION_ *pNext;
} DRAV_DDNS_SECTION;

int DRAVPPPoEConfSet(DRAV_PPPOE_CONF conf);
int DRAVPPPoEConfGet(DRAV_PPPOE_CONF *pConf);
/* 1 on, 0 off: 0, 19 when the start script ends with 19, -1. */
int DRAVPPPoEServiceSet(int op);
int DRAVPPPoEIsRunning(int repair);
int DRAVPPPoERunningCheck(void);
/* 1 stop, 2 start, 3 restart, 4 reload: 1 done (or nothing to do), 0 the daemon
 * not running for stop and reload, -1. */
int DRAVDDNSDaemonAction(int action);
/* The section names, last first; their number, -1. */
int DRAVDDNSEnumSection(const char *szFile, DRAV_DDNS_SECTION **ppList);
void DRAVDDNSListFree(DRAV_DDNS_SECTION *pList);

/* Network service control: daemons named by a mask are stopped (1), started
 * (2), restarted (3) or reloaded (4) under the service manager's lock. */
typedef struct {
    int reserved1; /* the first three fields are not read */
    int reserved2;
    int reserved3;
    int infoFlags; /* 1 the IP address, 2 the host name, 4 the MTU changed */
} DRAV_NET_SERVICE_INFO;

/* The actions. */
#define DRAV_NETSVC_STOP 1
#define DRAV_NETSVC_START 2
#define DRAV_NETSVC_RESTART 3
#define DRAV_NETSVC_RELOAD 4

/* infoFlags: what changed. */
#define DRAV_NETSVC_ADDRESS_CHANGED 1
#define DRAV_NETSVC_HOSTNAME_CHANGED 2
#define DRAV_NETSVC_MTU_CHANGED 4

/* The mask bits, one per daemon (or group of daemons). */
#define DRAV_NETSVC_AFP 0x1u
#define DRAV_NETSVC_KVS 0x2u
#define DRAV_NETSVC_SAMBA 0x4u
#define DRAV_NETSVC_CRON 0x8u
#define DRAV_NETSVC_FTP 0x10u
#define DRAV_NETSVC_DATABASES 0x20u /* the database group with the daemons it orders */
#define DRAV_NETSVC_WEB_USER 0x40u
#define DRAV_NETSVC_THUMBNAILS 0x80u
#define DRAV_NETSVC_NET_BACKUP 0x100u
#define DRAV_NETSVC_BIT9 0x200u /* no command: counted on stop and start */
#define DRAV_NETSVC_PRINTING 0x400u
#define DRAV_NETSVC_BIT11 0x800u /* no command: counted on every action */
#define DRAV_NETSVC_INDEX 0x1000u
#define DRAV_NETSVC_VIGILOX 0x2000u
#define DRAV_NETSVC_FLV 0x4000u
#define DRAV_NETSVC_NFS 0x8000u
#define DRAV_NETSVC_RECOVER 0x10000u /* a stop clears the recovery marks */
#define DRAV_NETSVC_AVAHI 0x20000u
#define DRAV_NETSVC_RELAY 0x40000u
#define DRAV_NETSVC_LOG 0x80000u
#define DRAV_NETSVC_ISCSI 0x100000u
#define DRAV_NETSVC_PPPOE_RELAY 0x200000u
#define DRAV_NETSVC_WEBDAV 0x400000u
#define DRAV_NETSVC_LDAP_CLIENT 0x800000u
#define DRAV_NETSVC_BIT24 0x1000000u /* no daemon */
#define DRAV_NETSVC_LDAP_SERVER 0x2000000u
#define DRAV_NETSVC_SFTP 0x4000000u
#define DRAV_NETSVC_WEB_SYSTEM 0x80000000u

/* The result bits: what was acted on. */
#define DRAV_NETSVC_DONE_AFP 0x1u
#define DRAV_NETSVC_DONE_SAMBA 0x4u
#define DRAV_NETSVC_DONE_FTP 0x8u
#define DRAV_NETSVC_DONE_MYSQL 0x10u
#define DRAV_NETSVC_DONE_PGSQL 0x20u
#define DRAV_NETSVC_DONE_BIT9 0x40u
#define DRAV_NETSVC_DONE_NET_BACKUP 0x80u
#define DRAV_NETSVC_DONE_KVS 0x100u
#define DRAV_NETSVC_DONE_WEB 0x200u /* any of the three web servers */
#define DRAV_NETSVC_DONE_PRINTING 0x800u
#define DRAV_NETSVC_DONE_BIT11 0x1000u
#define DRAV_NETSVC_DONE_INDEX 0x2000u
#define DRAV_NETSVC_DONE_CRON 0x4000u
#define DRAV_NETSVC_DONE_THUMBNAILS 0x8000u
#define DRAV_NETSVC_DONE_VIGILOX 0x10000u
#define DRAV_NETSVC_DONE_FLV 0x20000u
#define DRAV_NETSVC_DONE_NFS 0x40000u
#define DRAV_NETSVC_DONE_AVAHI 0x80000u
#define DRAV_NETSVC_DONE_RELAY 0x100000u
#define DRAV_NETSVC_DONE_LOG 0x200000u
#define DRAV_NETSVC_DONE_ISCSI 0x400000u
#define DRAV_NETSVC_DONE_PPPOE_RELAY 0x800000u
#define DRAV_NETSVC_DONE_LDAP_CLIENT 0x1000000u
#define DRAV_NETSVC_DONE_LDAP_SERVER 0x8000000u
#define DRAV_NETSVC_DONE_SFTP 0x10000000u

/* What a change of infoFlags adds to the mask: the daemons that serve on the
 * address, that announce the host name, and for the MTU every bit but these
 * seven (bits 27 to 30, which have no daemon, included). */
#define DRAV_NETSVC_ON_ADDRESS                                                   \
    (DRAV_NETSVC_AFP | DRAV_NETSVC_SAMBA | DRAV_NETSVC_FTP | DRAV_NETSVC_AVAHI | \
     DRAV_NETSVC_RELAY | DRAV_NETSVC_ISCSI | DRAV_NETSVC_PPPOE_RELAY)
#define DRAV_NETSVC_ON_HOSTNAME \
    (DRAV_NETSVC_AFP | DRAV_NETSVC_SAMBA | DRAV_NETSVC_AVAHI | DRAV_NETSVC_PPPOE_RELAY)
#define DRAV_NETSVC_ON_MTU                                                                   \
    (~(DRAV_NETSVC_KVS | DRAV_NETSVC_BIT11 | DRAV_NETSVC_VIGILOX | DRAV_NETSVC_LDAP_CLIENT | \
       DRAV_NETSVC_BIT24 | DRAV_NETSVC_LDAP_SERVER | DRAV_NETSVC_WEB_SYSTEM))

/* The mask of the services acted on (0 for none), or -1 for bad parameters, a
 * lock not had or plug-ins that could not be set up. */
int QLIBNetService(unsigned int mask, int action, DRAV_NET_SERVICE_INFO *info);
/* Reloads AFP, Samba, FTP, NFS and SFTP: QLIBNetService's answer. */
int DRAVFileServiceReload(void);

/* FTP and SFTP: the keys of "/etc/dravinfo.conf" and the users kept in their
 * homes, one a line of "/usr/drav/etc/ftpchroot.conf". */
typedef struct {
    char szPort[8];            /* "ftpport", "21" without it */
    char szAnonymousRoot[492]; /* "ftpanonymousroot" */
    int externalIP;            /* the flags: 1 when their key is "yes" */
    int flowControl;
    int uploadRateLimit; /* the numbers: 0 without their key */
    int downloadRateLimit;
    int anonymousLogin;
    int anonymousChroot;
    int passiveLowPort;
    int passiveHighPort;
    int sslMode; /* 0 off, 1 plain only, 2 secure only, 3 both */
    int utf8;
    int connectionsPerAddress;
    int transferLog;
    int fxp;
    int userChroot;
} DRAV_FTP_CONFIG;

typedef struct {
    int enabled; /* "runsftp" */
    int userChroot;
    int anonymousLogin;
    int anonymousChroot;
    int transferLog;
    int port;                 /* "sftpPort", 22 without it */
    char *szAnonymousRoot;    /* NULL when there is none */
    QLIBSZLIST *pChrootUsers; /* NULL when not asked for or not had */
} DRAV_SFTP_CONFIG;

int DRAVFTPConfigGet(DRAV_FTP_CONFIG *pConf);
/* "ftptimeout" when it is 1 to 7200 seconds, else 300. */
int DRAVFTPTimeoutGet(void);
int DRAVFTPUmaskIsEnabled(void);
int DRAVFTPAsciiModeIsEnabled(void);
int DRAVFTPFIPSIsEnabled(void);
/* Adds the users of the chroot file (domain users only with "enableduserhome");
 * the list's item count, 0 without the file, -1. */
int DRAVFTPChrootUserEnum(QLIBSZLIST **ppList);
/* Clears the record and fills it: flags 1 the settings, 2 the chroot users;
 * 0 or -1. DRAVSFTPConfigFree releases what it holds. */
int DRAVSFTPConfigGet(int flags, DRAV_SFTP_CONFIG *pConf);
void DRAVSFTPConfigFree(DRAV_SFTP_CONFIG *pConf);
/* 1 sets "runftpd" and starts the server, 0 stops it; 0 or -1. */
int DRAVFTPServiceAction(int enable);
int DRAVFTPIsEnabled(void);
/* 1 running, 0 not, -1. */
int DRAVFTPIsRunning(void);
int DRAVFTPRunningGet(void);
int DRAVSFTPIsRunning(void);
/* 0 reload, 1 start, 2 stop, 3 restart; 0 or -1. */
int DRAVSFTPServiceAction(int action);
/* The firewall's default passive range: first and last port; 0 or -1. */
int DRAVFTPDefaultPasvPortGet(int range[2]);

/* AFP: the transports (bit 0 TCP, bit 1 DDP) or -1; 1 when it runs. */
int DRAVAFPNetworkQuery(void);
int DRAVAFPIsRunning(void);
/* The Time Machine share ("time_machine_share"): 1 with its name (cut to cb),
 * 0 when there is none, -1. */
int DRAVAFPTimeMachineGet(char *szShare, int cb);
/* On a rename: szNew becomes the share when szOld (caseless) is the share or is
 * NULL, and Avahi is restarted; 0 also when nothing changes, -1. */
int DRAVAFPTimeMachineSet(const char *szOld, const char *szNew);
/* On a delete: no share when it was szShareName; 0 also when nothing changes, -1. */
int DRAVAFPTimeMachineDel(const char *szShareName);

/* Service description files of "/usr/drav/etc/services.d" and
 * "/usr/local/etc/services.d": a [global] section and service sections whose
 * port lists read "ports/protocols" (e.g. "5000:5010/tcp,udp"). */
#define DRAV_SERVICE_E_SMALL 0xBF00 /* a caller's buffer cannot hold the text */

/* One item of a port list. */
typedef struct _tag_DRAV_SERVICE_CONF_PORT_ {
    int direction; /* 0 source port, 1 destination port */
    int kind;      /* 0 single port, 1 range */
    int protocol;  /* bits: 1 tcp, 2 udp */
    int firstPort; /* the port, or the first port of a range */
    int lastPort;  /* the last port of a range */
    struct _tag_DRAV_SERVICE_CONF_PORT_ *pNext;
} DRAV_SERVICE_CONF_PORT;

/* One service section. */
typedef struct _tag_DRAV_SERVICE_CONF_SECTION_ {
    char szName[256];
    char szTitleKeySection[64];
    char szTitleKey[128];
    char szTitle[128];
    char szDescriptionKeySection[64];
    char szDescriptionKey[128];
    char szDescription[128];
    int portForward;                   /* 1 when "port_forward" is "yes" */
    DRAV_SERVICE_CONF_PORT *pSrcPorts; /* NULL without "src.ports" */
    DRAV_SERVICE_CONF_PORT *pDstPorts;
    struct _tag_DRAV_SERVICE_CONF_SECTION_ *pNext;
} DRAV_SERVICE_CONF_SECTION;

/* One service description file. */
typedef struct _tag_DRAV_SERVICE_CONF_ {
    int version; /* 1 without the key, 0 without a readable [global] */
    char szSupportKey[128];
    char szRunKey[128];
    DRAV_SERVICE_CONF_SECTION *pSections;
    struct _tag_DRAV_SERVICE_CONF_ *pNext;
} DRAV_SERVICE_CONF;

/* Directory bits: 1 the system directory, 2 the package directory. The number
 * of files read, their records put at the front of *ppList; -1 for bad arguments. */
int DRAVServiceConfEnum(DRAV_SERVICE_CONF **ppList, int dirBits);
void DRAVServiceConfListFree(DRAV_SERVICE_CONF *pList);
/* One file, or one section of it, put at the front of the list; 0 or -1. */
int DRAVServiceConfGet(const char *szPath, DRAV_SERVICE_CONF **ppList);
int DRAVServiceConfSectionGet(const char *szPath, const char *szSection,
                              DRAV_SERVICE_CONF_SECTION **ppSections);
/* A port list into items of the direction, last item first; *ppPorts must be NULL. */
int DRAVServiceConfPortsGet(const char *szText, int direction, DRAV_SERVICE_CONF_PORT **ppPorts);
/* The protocol bits of "tcp", "udp" or both (3 for NULL or empty), or -1; the text
 * is trimmed and lower-cased in place. */
int DRAVServiceProtocolParse(char *szProtocol);
/* 1 for decimal digits of a value up to 65535, else 0. */
int DRAVServicePortNumIsValid(const char *szPort);
/* The list printed back as its ports ("443,80", ranges "6000:6010") and its
 * protocols ("tcp", "udp", "tcp,udp"); 0 or -1. */
int DRAVServicePortsToStr(const DRAV_SERVICE_CONF_PORT *pPorts, char *szPorts, int cbPorts,
                          char *szProtocol, int cbProtocol);
void DRAVServicePortInfoFree(DRAV_SERVICE_CONF_PORT *pPorts);
void DRAVServiceSectionInfoFree(DRAV_SERVICE_CONF_SECTION *pSections);
/* The protocol table: rows 0 "tcp" (bit 1) and 1 "udp" (bit 2). */
int DRAVServiceProtocolNumGet(void);
int DRAVServiceProtocolBitGet(int index, int *pBit);
int DRAVServiceProtocolNameGet(int index, char *szName, int cbName);

/* A set of ports as sorted ranges that neither overlap nor touch; only kind,
 * firstPort, lastPort and pNext of the items are used. */
typedef struct {
    int count;
    DRAV_SERVICE_CONF_PORT *pRanges;
} DRAV_PORT_RANGE;

DRAV_PORT_RANGE *QLIBPortRangeCreate(void);
void QLIBPortRangeFree(DRAV_PORT_RANGE *pSet);
/* The item's ports; an item of kind 0 gets its lastPort set to its firstPort. */
int QLIBPortRangeAdd(DRAV_PORT_RANGE *pSet, DRAV_SERVICE_CONF_PORT *pItem);
/* Every item of a ports text ("21,55536:55663"). */
int QLIBPortRangeImport(DRAV_PORT_RANGE *pSet, const char *szPorts);
/* The union into pDst, and the intersection added to pResult; 0 or -1. */
int QLIBPortRangeJoin(DRAV_PORT_RANGE *pDst, const DRAV_PORT_RANGE *pSrc);
int QLIBPortRangeOverlap(const DRAV_PORT_RANGE *pFirst, const DRAV_PORT_RANGE *pSecond,
                         DRAV_PORT_RANGE *pResult);

/* Firewall services: the built-in ones and one for every section of the
 * service description files; the rules of an adapter in "/etc/firewall". */
typedef struct _tag_DRAV_FW_SERVICE_ {
    char szName[64];
    int supported; /* 1 when the model supports the service */
    int portForward;
    char szTitleKeySection[64];
    char szTitleKey[128];
    char szTitle[128]; /* description files only */
    char szDescriptionKeySection[64];
    char szDescriptionKey[128];
    char szDescription[128]; /* description files only */
    int dstProtocol;         /* 1 tcp, 2 udp, 3 both, 0 none */
    QLIBSZLIST *pDstPorts;   /* "%d" or "%d-%d" */
    int srcProtocol;
    QLIBSZLIST *pSrcPorts; /* NULL when the service has none */
    struct _tag_DRAV_FW_SERVICE_ *pNext;
} DRAV_FW_SERVICE;

typedef struct _tag_DRAV_FW_RULES_ {
    int id; /* from "RULE_%d" */
    int enabled;
    char szSource[128];
    char *szPorts; /* "SYS:" lists hold only existing services */
    int protocol;  /* at least 1 */
    int allow;
    struct _tag_DRAV_FW_RULES_ *pNext;
} DRAV_FW_RULES;

typedef struct {
    char szAdapter[128];
    int policy;
    DRAV_FW_RULES *pRules; /* in file order */
} DRAV_FW_ADAPTER;

/* The number of services, or -1. */
int DRAVFirewallServiceEnum(DRAV_FW_SERVICE **ppList);
DRAV_FW_SERVICE *DRAVFirewallServiceFind(DRAV_FW_SERVICE *pList, const char *szName);
void DRAVFirewallServiceFree(DRAV_FW_SERVICE *pList);
/* The rules of "<dir>/<adapter>.conf": their number (0 and an empty record
 * without the file), or -1. */
int DRAVFirewallRuleGetByAdapter(const char *szDir, const char *szAdapter, DRAV_FW_ADAPTER **ppOut);
void DRAVFirewallAdapterFree(DRAV_FW_ADAPTER *pAdapter);
void DRAVFirewallRulesFree(DRAV_FW_RULES *pRule);
/* One empty rule with a 1024-byte port text; *ppRule must be NULL. */
int DRAVFirewallRuleInit(DRAV_FW_RULES **ppRule);
/* 1 when a "SYS:" rule of an adapter names the service, 0 when none does, -1. */
int DRAVFirewallServCheckExist(const char *szService);
/* The firewall start-up script over a rule directory; 0 or -1. */
int DRAVFirewallRulesReload(const char *szDir, int *pFull);
int DRAVFirewallReload(void);
/* The port texts of the built-in services read from "/etc/dravinfo.conf",
 * pushed onto *ppList (made when NULL); 0 with no list leaves the service out. */
int DRAVFirewallAdminPortListGet(QLIBSZLIST **ppList);
int DRAVFirewallAdminSSLPortListGet(QLIBSZLIST **ppList);
int DRAVFirewallWebPortListGet(QLIBSZLIST **ppList);
int DRAVFirewallWebDavPortListGet(QLIBSZLIST **ppList);
int DRAVFirewallWebDavSSLPortListGet(QLIBSZLIST **ppList);
int DRAVFirewallFTPPortListGet(QLIBSZLIST **ppList);
int DRAVFirewallPortRange3240ListGet(QLIBSZLIST **ppList);
int DRAVFirewallPortRange55900ListGet(QLIBSZLIST **ppList);

/* Port conflicts. Check bits: 2 port-forward rules, 4 firewall services, 8 the
 * built-in services' ports, 16 ports in use and web virtual hosts. 1 when a
 * port collides (the colliding ports of bits 2, 4 and 8 put into
 * *ppConflicts), 0 when none does, -1 on error. */
int DRAVServiceIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocol,
                              int checkBits, DRAV_SERVICE_CONF_PORT **ppConflicts);

/* One virtual host of the web server. */
typedef struct _tag_DRAV_VHOST_INFO_ {
    int kind; /* 0 plain HTTP file, 1 HTTPS file */
    int port;
    char *szServerName;   /* up to its first ':' */
    char *szDocumentRoot; /* after its first '/' */
    struct _tag_DRAV_VHOST_INFO_ *pNext;
} DRAV_VHOST_INFO;

/* The "Listen" ports of a virtual-host file: their number, 0 without the file, -1. */
int DRAVVHostPortGet(const char *szPath, int ports[], int capacity);
/* The hosts of one file, or of both (plain first); their number, or -1. */
int DRAVVHostInfoGet(const char *szPath, int kind, DRAV_VHOST_INFO **ppList);
int DRAVVHostInfoGetAll(DRAV_VHOST_INFO **ppList);
void DRAVVHostInfoFree(DRAV_VHOST_INFO *pList);

/* Composing and writing service descriptions. */
typedef struct {
    int action;       /* 1 no restart, 2 DRAVServiceConfServRestart at the end */
    int restartFlags; /* 1..31: 1 the firewall, 2 the router rules */
    int writeMode;    /* 1..3: 1 writes the section */
    int workFlags;    /* 1..31: 1 firewall rule check, 2 router rule, 4 build the
                       * section; also the conflict check's bits */
    char szFileName[256];
    char szSectionName[256];
    int dirBits; /* 1 the system directory, 2 the package directory */
} DRAV_SERVICE_CONF_SET_ARG;

/* A copy of the template put at the front of the list; 0 or -1. */
int DRAVServicePortInfoCompose(const DRAV_SERVICE_CONF_PORT *pTemplate,
                               DRAV_SERVICE_CONF_PORT **ppPorts);
int DRAVServiceSectionInfoCompose(const DRAV_SERVICE_CONF_SECTION *pTemplate,
                                  DRAV_SERVICE_CONF_SECTION **ppSections);
/* The guarded write: 0, or -1 with errno set (EINVAL a bad request, EADDRINUSE a
 * port conflict). */
int DRAVServiceConfSectionSet(const DRAV_SERVICE_CONF_SET_ARG *pReq,
                              const DRAV_SERVICE_CONF_SECTION *pSection);
int DRAVServiceConfServRestart(int flags);
/* Safety copies of what a change of the request touches (the services.d
 * directory of the directory bits with work flag 4, "/etc/firewall" with 1,
 * the port-forward rules with 2), named "<path>.tmp.<pid>": made, put back,
 * removed; 0 or -1. */
int DRAVServiceConfBackup(const DRAV_SERVICE_CONF_SET_ARG *pReq);
int DRAVServiceConfRestore(const DRAV_SERVICE_CONF_SET_ARG *pReq);
int DRAVServiceConfBackupRemove(const DRAV_SERVICE_CONF_SET_ARG *pReq);

/* Service shares and placement: the share or hidden folder of a built-in
 * service made on a volume, its data moved there and its link re-pointed. */
struct _tag_DRAVVOLINFOLIST_;
int DRAVServiceSharePathGet(DRAV_SERVICE_INFO *psInfo, char *szPath, int cb);
int DRAVServiceShareCreate(const char *szShareName);
int DRAVServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szSharePath);
int DRAVServiceVolumeSet(DRAV_SERVICE_INFO *psInfo, const char *szSharePath);
int DRAVServiceShareRemove(DRAV_SERVICE_INFO *psInfo);
int DRAVServiceShareDirIsEmpty(const char *szPath);
int DRAVServiceSet(SERV_SHARE_ID id, const char *szVolPath);
int DRAVServiceVolumeChange(DRAV_SERVICE_INFO *pServ, const char *szNewVolume);
int DRAVServiceNewVolumeDecide(DRAV_SERVICE_INFO *pServ, char *szVolPath, int cb);
int DRAVServiceNewVolumeDecideFromList(struct _tag_DRAVVOLINFOLIST_ *pList,
                                       DRAV_SERVICE_INFO *pServ, char *szVolPath, int cb);
int DRAVServiceDataSearch(struct _tag_DRAVVOLINFOLIST_ *pList, DRAV_SERVICE_INFO *pServ,
                          char *szVolPath, int cb);
int DRAVServiceVolumeGetByShare(const char *szShareName, char *szVolPath, int cb);
int DRAVFSTypeMaskMatch(int type, int mask);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_SERVICE_H */
