#include "service/win/win_internal.h"

void DRAVWinWbinfoAuthUserSet(const char *szDomain, const char *szUser, const char *szPassword) {
    if (szDomain == nullptr || szUser == nullptr || szPassword == nullptr) {
        qlibc::Log(LOG_ERR, "set auth user parameter fail");
        return;
    }
    // The password goes on the tool's standard input, never into its arguments.
    (void)drav::win::ToolFeeding({drav::win::kNet, "setauthuser", "-U", szUser}, szPassword,
                                 nullptr);
}
