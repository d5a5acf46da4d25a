/*
 * Class bit 0x8 or 0x10 gives 1, else DRAVEBoxIsSupported decides; a null name leaves *pClass
 * unset.
 */
#include "drav_eunit.h"
#include "share/share/share_internal.h"

int BlShareNameIsExternal(const char *szName, int *pClass) {
    if (szName == nullptr) return 0;
    int cls = ShareNameClassGet(szName);
    if (pClass != nullptr) *pClass = cls;
    if ((cls & (0x8 | 0x10)) != 0) return 1;
    return DRAVEBoxIsSupported() > 0 ? 1 : 0;
}
