#include <cstring>

#include "service/svcshare/svcshare_internal.h"

namespace {

// The services by the names of their shares, compared case-sensitively; the
// printer's folder is "spool" but its share name here is "printer".
struct ServiceShare {
    const char *name;
    SERV_SHARE_ID id;
};
constexpr ServiceShare kServiceShares[] = {
    {"web", 1},   {"photo", 2},   {"NetBackup", 3}, {"download", 4}, {"video", 5},  {"music", 6},
    {"mysql", 7}, {"printer", 8}, {"vigilox", 9},   {"homes", 10},   {"pgsql", 11},
};

SERV_SHARE_ID ServiceOf(const char *szShareName) {
    for (const ServiceShare &row : kServiceShares)
        if (strcmp(row.name, szShareName) == 0) return row.id;
    return 0;
}

}  // namespace

int DRAVServiceShareCreate(const char *szShareName) {
    if (!QLIBC_CHECK_ARG(szShareName != nullptr, "((void *)0) != szShareName")) return -1;
    const SERV_SHARE_ID id = ServiceOf(szShareName);
    if (id == 0) return -1;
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
