#include <cstdlib>

#include "share/user/user_internal.h"

void DRAVUserDBClose(DRAV_USER_DB *pDB) {
    if (pDB == nullptr) return;
    for (const drav::user::CacheFile &f : drav::user::kFiles)
        if (pDB->*(f.handle) != nullptr) (void)QLIBCBdbClose(pDB->*(f.handle));
    free(pDB);
}
