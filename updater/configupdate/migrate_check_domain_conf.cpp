#include "core/cxx/lock.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr const char kName[] = "MigrateCheckDomainConf";

// Home folders of domain users go with the domain. Set before the leave, so
// that a leave cut short is followed, on the next run, by no member and a skip.
void HomesOff() {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (lock.Held()) (void)QLIBCFileSetKeyValue(kInfoFile, "enableduserhome", "no", kQuotedPair);
}

}  // namespace

int MigrateCheckDomainConf(void) {
    if (UPDTIsSupportDomain() != 0 || UPDTIsDomainEnabled() == 0) {
        int enabled = UPDTIsDomainEnabled();
        UPDT_LIB_LOG("[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", kName,
                     UPDTIsSupportDomain(), enabled);
        return 0;
    }
    HomesOff();
    DRAV_WIN_JOIN_INFO info = {};
    info.iMode = 0;
    info.blKeepSamba = 1;
    info.szName = "WorkGroup";
    info.szUser = "";
    info.szPassword = "";
    int rc = 0;
    if (DRAVWinJoin1(&info) < 0) {
        UPDT_LIB_LOG("Failed to clear domain info, errno=" QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
        rc = -1;
    } else if (DRAVWinDomainJoinedSet(info.iMode) != 0) {
        UPDT_LIB_LOG("set domain config fail, errno=" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    }
    UPDT_LIB_LOG("[%s] %s to removing config of domain", kName, rc == 0 ? "Success" : "Failed");
    return rc;
}
