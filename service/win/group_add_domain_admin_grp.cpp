/*
 * Gives the domain's administrator groups admin rights in Samba by setting "admin users" in the
 * global section of smb.conf. The entry point takes the Samba lock; AddDomainAdminGrp then reads
 * the section, gets the group list if the server is a domain member, and writes the whole section
 * back. The group names come from winbind through their SIDs, or are built from the workgroup name
 * when winbind is not running.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "drav_service.h"
#include "share/group/group_internal.h"
#include "share/share/share_internal.h"

namespace {

constexpr const char kSmbConf[] = "/usr/drav/etc/smb.conf";
// Limit for the list with its ending NUL. A list built from a workgroup of n characters needs 2n +
// 36: 52 for 8 characters, and exactly 1030 for 497, the longest that passes.
constexpr int kListRoom = 1030;

// The domain's administrator groups as Samba names them.
int DRAVGroupGetDefaultDomainAdminGroup(const char *szWorkgroup, std::string *pList) {
    if (QLIBCFileIsRegular("/var/run/winbindd.pid") != 1) {
        // winbind does not run: the groups by their well-known names.
        if (2 * (strlen(szWorkgroup) + 1) + 34 > kListRoom) return QLIBC_FAIL(QLIBC_E_BUFFER);
        *pList = std::string("@") + szWorkgroup + "\\Enterprise Admins,@" + szWorkgroup +
                 "\\Domain Admins";
        return 0;
    }
    char szSid[1024];
    if (DRAVWinDomainSIDGet(szSid, sizeof(szSid)) != 1) {
        QLIBC_LOG(LOG_DEBUG, "Fail to get domain sid" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    std::string parts[2];
    // The well-known relative ids of Domain Admins (512) and Enterprise Admins (519); each is
    // appended to the domain SID to make the group's SID.
    const char *rids[2] = {"512", "519"};
    for (int i = 0; i < 2; ++i) {
        std::string sid = std::string(szSid) + "-" + rids[i];
        char szName[515];
        // A group that cannot be resolved is skipped, so the other one still counts. If both fail,
        // the list is empty and the function still returns 0.
        if (DRAVDomainNameGetBySid(sid.c_str(), szName, sizeof(szName)) != 0) {
            QLIBC_LOG(LOG_DEBUG, "DRAVDomainNameGetBySid(%s) fail", sid.c_str());
            continue;
        }
        // The comma depends on the first group being there, so a list with only the second does
        // not start with one. The @ marks the name as a group for Samba.
        parts[i] = (i == 1 && !parts[0].empty() ? "," : "") + std::string("@") + szName;
    }
    if (parts[0].size() + parts[1].size() + 1 > kListRoom) return QLIBC_FAIL(QLIBC_E_BUFFER);
    *pList = parts[0] + parts[1];
    return 0;
}

// The caller must hold the Samba lock, since the section is read here and written back later.
int AddDomainAdminGrp() {
    qlibc::SzHashPtr global(QLIBCSzHashAlloc(1024));
    if (!global) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc hash, (%m)" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (QLIBCFileGetSection(kSmbConf, "global", qlibc::InOut(global)) <= 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCFileGetSection(%s, %s) fail (%m)" QLIBC_ERR_STATE_FMT, kSmbConf,
                  "global", QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    const char *szSecurity = QLIBCSzHashGetValue(global.get(), "security");
    if (szSecurity == nullptr) {
        QLIBC_LOG(LOG_ERR, "QLIBCSzHashGetValue(security) fail" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    std::string list;
    // In any other security mode the list stays empty, and "admin users" is still set from it,
    // replacing the former value.
    if (strcmp(szSecurity, "ads") == 0 || strcmp(szSecurity, "domain") == 0) {
        const char *szWorkgroup = QLIBCSzHashGetValue(global.get(), "workgroup");
        if (szWorkgroup == nullptr) {
            QLIBC_LOG(LOG_ERR, "QLIBCSzHashGetValue(workgroup) fail" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (DRAVGroupGetDefaultDomainAdminGroup(szWorkgroup, &list) != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVGroupGetDefaultDomainAdminGroup fail" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    // Domain group names hold blanks: each one quoted, so Samba reads it whole.
    std::string value;
    if (drav::share::ConfListValue(list, &value) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to write the list [%s] for %s" QLIBC_ERR_STATE_FMT, list.c_str(),
                  "admin users", QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (QLIBCSzHashSetValue(qlibc::InOut(global), "admin users", value.c_str()) < 0) {
        QLIBC_LOG(LOG_ERR,
                  "Fail to QLIBCSzHashSetValue(%s) for %s section in %s" QLIBC_ERR_STATE_FMT,
                  "admin users", "global", kSmbConf, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // The hash holds the section as read plus the new value, so the other options are written back
    // with it.
    if (QLIBCFileSetSection(kSmbConf, "global", nullptr, global.get(), "\t%s=%s\n") != 1) {
        QLIBC_LOG(
            LOG_ERR,
            "Fail to QLIBCFileSetSection(%s, %s) for adding 'admin users'" QLIBC_ERR_STATE_FMT,
            kSmbConf, "global", QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int DRAVGroupAddDomainAdminGrp(void) {
    // One lock spans the read and the write; otherwise a change made by another holder in between
    // would be lost.
    qlibc::NamedLock lock(qlibc::kSmbLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) return QLIBC_FAIL(QLIBC_E_LOCK);
    return AddDomainAdminGrp();
}
