#include <strings.h>

#include "core/cxx/owners.h"
#include "service/serviceid/service_id_internal.h"

namespace {

// The capability keys of each service (at most three); any one of them "yes"
// supports it. Ids without a row have none.
struct ServiceKeys {
    SERV_SHARE_ID id;
    const char *keys[3];
};
constexpr ServiceKeys kKeys[] = {
    {1, {"supportweb"}},
    {2, {"supportphoto", "supportmediaservice"}},
    {3, {"netbkp"}},
    {4, {"support_download"}},
    {5, {"supportmediaservice"}},
    {6, {"supportmediaservice", "support_audio", "supportitunes"}},
    {7, {"supportmysql"}},
    {9, {"supportvigilox"}},
};

}  // namespace

int DRAVServiceIsSupported(SERV_SHARE_ID id) {
    qlibc::SzListPtr keys(QLIBCSzListAlloc(512));
    if (!keys) return -1;
    for (const ServiceKeys &row : kKeys)
        if (row.id == id)
            for (const char *key : row.keys)
                if (key != nullptr && QLIBCSzListPush(qlibc::InOut(keys), key) < 0) return -1;
    int count = 0;
    for (int i = 0; i < keys.get()->nItem; ++i) {
        char szValue[8] = {};
        if (QLIBCFileGetKeyValue(drav::serviceid::kDefaults, QLIBCSzListGet(keys.get(), i), szValue,
                                 sizeof(szValue), 0) > 0 &&
            strcasecmp(szValue, "yes") == 0)
            ++count;
    }
    return count > 0 ? 1 : 0;
}
