#include "core/cxx/child.h"
#include "core/qlibc.h"
#include "share/s2s/s2s_internal.h"

namespace drav::s2s {

bool Supported() {
    return QLIBCINFODefaultIsYes("support_s2s") == 1;
}

bool RemoveWatched(const DRAVSHARE *pShare, const char *szPath, const char *szGone) {
    // A share without a name or a place names nothing for the tool to remove.
    if (pShare->szName == nullptr || szPath == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    return qlibc::proc::RunApart(
               {kRmWatched, pShare->szName, szPath, EncryptedFlag(pShare), szGone}) >= 0;
}

}  // namespace drav::s2s
