#include <strings.h>

#include "drav/services.h"
#include "service/serviceid/service_id_internal.h"

int DRAVServiceIsSupported(SERV_SHARE_ID id) {
    const drav::services::BuiltinService *row = drav::services::ById(id);
    if (row == nullptr) return 0;
    // Every key is read, as the error state after the call has always shown.
    bool yes = false;
    for (const char *key : row->supportKeys) {
        if (key == nullptr) continue;
        char szValue[8] = {};
        if (QLIBCFileGetKeyValue(drav::serviceid::kDefaults, key, szValue, sizeof(szValue), 0) >
                0 &&
            strcasecmp(szValue, "yes") == 0)
            yes = true;
    }
    return yes ? 1 : 0;
}
