#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "drav_share.h"

int DRAVShareRecycleConfUpgrade(void) {
    static const char kInfo[] = "/etc/dravinfo.conf";
    static const char kOldSwitch[] = "cifs_recycle_bin_enabled";
    if (QLIBCFileCheckKeyValue(kInfo, kOldSwitch, "yes", 0) == 1) {
        qlibc::SzListPtr shares(QLIBCSzListAlloc(1024));
        if (shares == nullptr || DRAVShareEnum(qlibc::InOut(shares), DRAV_SHARE_ENUM_ALL) < 0)
            return -1;
        // The key stays until every bin is on, so that the next upgrade tries again.
        if (DRAVShareRecycleStatusSet("home", 1) != 0) return -1;
        for (int i = 0; i < shares->nItem; ++i)
            if (DRAVShareRecycleStatusSet(QLIBCSzListGet(shares.get(), i), 1) != 0) return -1;
    }
    (void)QLIBCFileRemoveKey(kInfo, kOldSwitch);
    return 0;
}
