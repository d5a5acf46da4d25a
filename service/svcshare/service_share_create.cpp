#include <cstring>

#include "drav/services.h"
#include "service/svcshare/svcshare_internal.h"

int DRAVServiceShareCreate(const char *szShareName) {
    if (!QLIBC_CHECK_ARG(szShareName != nullptr, "((void *)0) != szShareName")) return -1;
    // The services by the names of their links, compared case-sensitively: the
    // printer's folder is "spool" but its share name here is "printer".
    const drav::services::BuiltinService *row = drav::services::ByLinkName(szShareName);
    if (row == nullptr) return -1;
    const SERV_SHARE_ID id = row->id;
    DRAV_SERVICE_INFO serv = {};
    if (DRAVServiceSettingGet(id, &serv) < 0) return -1;
    char volume[sizeof(serv.volumePath)] = {};
    if (serv.linked != 0)
        memcpy(volume, serv.volumePath, sizeof(volume));
    else if (DRAVServiceNewVolumeDecide(&serv, volume, sizeof(volume)) != 1)
        return -1;
    if (DRAVServiceSet(id, volume) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to set service share %s: volume = %s", serv.name, volume);
        return -1;
    }
    return 0;
}
