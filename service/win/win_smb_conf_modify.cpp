/*
 * Brings the [global] section of smb.conf in line with a join, or with its end, under the
 * exclusive Samba lock. Modify learns the present membership from WINIQuery1, loads the section
 * into a hash, has SetKeys change the hash and writes the section back in one call. The file is
 * written only in that last step, so a failure before it leaves smb.conf as it was.
 */
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "service/win/win_join.h"

namespace {

constexpr const char kStep[] = "ErrWINISmbConfModify1";

// The keys of [global] for the change; false when the ADS workgroup cannot be
// read, so that the section stays as it was and the caller's failure path runs.
bool SetKeys(QLIBSZHASH **ppHash, const DRAV_WIN_JOIN_INFO &work, bool ads, bool sign,
             bool member) {
    auto set = [&](const char *szKey, const char *szValue) {
        return QLIBCSzHashSetValue(ppHash, szKey, szValue) >= 0;
    };
    auto drop = [&](const char *szKey) { (void)QLIBCSzHashRemoveKey(*ppHash, szKey); };
    bool ok = true;
    // A non-zero iMode writes the keys of a domain member: the real realm for ADS, "*" for rpc.
    // With iMode 0 the security key goes back to "user" only when the machine is a member now.
    if (work.iMode != 0 && ads) {
        ok = set("realm", work.szRealm) && set("security", "ads");
        drop("client NTLMv2 auth");
    } else if (work.iMode != 0) {
        ok = set("realm", "*") && set("security", "domain") && set("client NTLMv2 auth", "no");
    } else if (member) {
        // This reads smb.conf and not the hash; it still shows the old state because nothing has
        // been written back yet.
        if (DRAVWinSecurityIsADS() == 1) ok = set("realm", "*");
        ok = ok && set("security", "user");
        drop("password server");
        drop("client NTLMv2 auth");
    }
    if (sign)
        ok = ok && set("client ldap sasl wrapping", "sign");
    else
        drop("client ldap sasl wrapping");
    // The workgroup comes from the work record if it has one, else from the workgroup file for
    // ADS, else from szName. The buffer is declared out here because szGroup may point into it
    // until the key is set.
    char szWorkgroup[64] = {};
    const char *szGroup = work.szNetbiosDomain;
    if (szGroup[0] == '\0' && ads) {
        if (WINIReadADSWorkgroup(szWorkgroup, sizeof(szWorkgroup)) != 0) return false;
        szGroup = szWorkgroup;
    } else if (szGroup[0] == '\0') {
        szGroup = work.szName;
    }
    QLIBC_LOG_OP(LOG_ERR, kStep, " set hash workgroup to %s", szGroup);
    ok = ok && set("workgroup", szGroup);
    // An empty controller list removes the key, so that servers of an earlier domain do not stay
    // behind.
    if (work.szDCList[0] != '\0')
        ok = ok && set("password server", work.szDCList);
    else
        drop("password server");
    return ok;
}

int Modify(const DRAV_WIN_JOIN_INFO &work, bool ads, bool sign) {
    char szDomain[256] = {};
    int member = 0;
    // Membership must be read before the keys change. WINIQuery1 also fails when the security key
    // is missing, which ends the change here.
    if (WINIQuery1(szDomain, sizeof(szDomain), &member, nullptr) != 0) return -1;
    qlibc::SzHashPtr global(QLIBCSzHashAlloc(1024));
    if (!global) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (QLIBCFileGetSection(drav::win::kSmbConf, "global", qlibc::InOut(global)) < 0) {
        QLIBC_LOG_OP(LOG_ERR, "", " QLIBCFileGetSection failed [%X]!!", QLIBCErrGet());
        return -1;
    }
    if (DRAVWinMarkElementsTrim(qlibc::InOut(global)) != 0) return -1;
    if (!SetKeys(qlibc::InOut(global), work, ads, sign, member == 1)) return -1;
    int rc = QLIBCFileSetSection(drav::win::kSmbConf, "global", nullptr, global.get(), "\t%s=%s\n");
    if (rc < 0) {
        QLIBC_LOG_OP(LOG_ERR, "", " QLIBCFileSetSection failed [%X]!!", QLIBCErrGet());
        return -1;
    }
    if (rc == 0) QLIBC_LOG_OP(LOG_ERR, "", " QLIBCFileSetSection error [no glbal section]!!");
    return 0;
}

}  // namespace

int ErrWINISmbConfModify1(const DRAV_WIN_JOIN_INFO *pWork, int blAds, int blSign) {
    if (!QLIBC_CHECK_ARG(nullptr != pWork, "((void *)0) != pWork") ||
        !QLIBC_CHECK_ARG(nullptr != pWork->szName, "((void *)0) != pWork->szName"))
        return -1;
    // Held until Modify returns, so that no other holder of the lock can change the section
    // between the read and the write.
    qlibc::NamedLock lock(qlibc::kSmbLock, qlibc::LockMode::kExclusive, 10);
    if (!lock.Held()) {
        QLIBC_LOG_OP(LOG_ERR, kStep, " lock file failed\n");
        return -1;
    }
    return Modify(*pWork, blAds != 0, blSign == 1);
}
