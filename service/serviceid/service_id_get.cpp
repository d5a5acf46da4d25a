#include <strings.h>

#include "service/serviceid/service_id_internal.h"

SERV_SHARE_ID DRAVServiceIdGet(const char *szShareName) {
    if (szShareName == nullptr || *szShareName == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // Only these services are found by their share's name; "homes" has no
    // capability key and so never answers.
    static constexpr struct {
        const char *name;
        SERV_SHARE_ID id;
    } kNamed[] = {{"web", 1},   {"photo", 2},   {"NetBackup", 3}, {"video", 5},
                  {"music", 6}, {"vigilox", 9}, {"homes", 10}};
    for (const auto &s : kNamed)
        if (strcasecmp(szShareName, s.name) == 0)
            return DRAVServiceIsSupported(s.id) > 0 ? s.id : 0;
    return 0;
}
