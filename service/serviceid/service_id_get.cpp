#include <strings.h>

#include <cstring>

#include "drav/services.h"
#include "service/serviceid/service_id_internal.h"

SERV_SHARE_ID DRAVServiceIdGet(const char *szShareName) {
    if (szShareName == nullptr || *szShareName == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // Names of other lengths never compare equal: a build asks for every share.
    const size_t n = strlen(szShareName);
    for (const drav::services::BuiltinService &s : drav::services::All())
        if (s.foundByName && strlen(s.name) == n && strcasecmp(szShareName, s.name) == 0)
            return DRAVServiceIsSupported(s.id) > 0 ? s.id : 0;
    return 0;
}
