/*
 * Answers two yes-or-no questions about an interface: whether the listing made for a selector
 * holds its name, and whether it is a port of a bridge. Failures also come back as 0, so the
 * return value alone does not tell them from a no.
 */
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "service/net/net_internal.h"

int DRAVNetIsDevTypeMatch(const char *szIf, int selector) {
    if (szIf == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    DRAV_NET_IF_INFO info[drav::net::kListMax];
    int n = QLIBNetGetInterfaceInfo(info, drav::net::kListMax, selector);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBNetGetInterfaceInfo(0x%X)=[%d], draverr=[0x%04X]",
                  selector, n, QLIBCErrGet());
        return 0;
    }
    for (int i = 0; i < n; ++i)
        if (strcmp(info[i].szName, szIf) == 0) return 1;
    return QLIBC_FAIL_AS(drav::service::kErrNotListed, 0);
}

int DRAVNetIsBridgePort(const char *szIf) {
    // Only a name of one path component names an interface's directory.
    if (!QLIBC_CHECK_ARG(szIf != nullptr && qlibc::names::IsComponent(szIf),
                         "szIf is one path component"))
        return 0;
    // The kernel provides brport only while the interface belongs to a bridge.
    std::string path = std::string("/sys/class/net/") + szIf + "/brport";
    return access(path.c_str(), R_OK) == 0 ? 1 : 0;
}
