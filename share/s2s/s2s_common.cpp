#include "core/qlibc.h"
#include "share/s2s/s2s_internal.h"

namespace drav::s2s {

bool Supported() {
    return QLIBCINFODefaultIsYes("support_s2s") == 1;
}

bool RemoveWatched(const DRAVSHARE *pShare, const char *szPath, const char *szGone) {
    return QLIBCExec(kRmWatched, pShare->szName, szPath, EncryptedFlag(pShare), szGone) >= 0;
}

}  // namespace drav::s2s
