/*
 * Edits the three account lines through DRAVNssServiceSet, which appends a new name at the end;
 * szFirst is therefore taken off first and added last, to stand behind szService.
 */
#include "drav_service.h"
#include "service/nss/nss_internal.h"

namespace drav::nss {

int SwitchService(const char *szService, const char *szFirst, int blEnable) {
    static const char *const kDatabases[] = {"passwd", "shadow", "group"};
    for (const char *szDb : kDatabases)
        if (DRAVNssServiceSet(szDb, szFirst, 0) < 0) return -1;
    for (const char *szDb : kDatabases)
        if (DRAVNssServiceSet(szDb, szService, blEnable) < 0) return -1;
    if (blEnable != 1) return 0;
    for (const char *szDb : kDatabases)
        if (DRAVNssServiceSet(szDb, szFirst, 1) < 0) return -1;
    return 0;
}

}  // namespace drav::nss
