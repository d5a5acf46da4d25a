/*
 * Finds the SID of the joined domain by asking wbinfo, first with the domain name from WINIQuery1
 * and then with the workgroup name. DRAVWinDomainSIDGet returns 1 with the SID, 0 when there is no
 * membership to ask about, and -1 on failure.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "service/service_errors.h"
#include "service/win/win_internal.h"

namespace {

// The SID of a domain name as winbind reports it.
int WINIDomainSIDQuery(const char *szDomain, char *szSID, int cbSID) {
    std::string out;
    if (!drav::win::ToolOutput({drav::win::kWbinfo, "-D", szDomain}, &out)) {
        QLIBC_LOG(LOG_ERR, "Execute %s failed!", drav::win::kWbinfo);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    for (std::string_view line : qlibc::Lines(out)) {
        size_t colon = line.find(':');
        if (!line.starts_with("SID") || colon == std::string_view::npos) continue;
        // Skips the colon and the one byte after it: in "SID: S-1" the colon is at 3 and the value
        // starts at 5. The min keeps substr from throwing when the line ends at the colon.
        std::string_view sid = line.substr(std::min(line.size(), colon + 2));
        // An equal size is too long as well, because the NUL needs a byte.
        if (sid.size() >= static_cast<size_t>(cbSID)) return QLIBC_FAIL(QLIBC_E_NOSPACE);
        qlibc::CopyCut(szSID, cbSID, sid);
        return 0;
    }
    return -1;
}

}  // namespace

int DRAVWinDomainSIDGet(char *szSID, int cbSID) {
    if (!QLIBC_CHECK_ARG(nullptr != szSID, "((void *)0) != szSID") ||
        !QLIBC_CHECK_ARG(0 < cbSID, "0 < cbSID"))
        return -1;
    char szDomain[256];
    int member = 0, samba = 0;
    if (WINIQuery1(szDomain, sizeof(szDomain), &member, &samba) != 0) return -1;
    // The caller's buffer is not written in this case.
    if (!member || !samba) return 0;
    if (WINIDomainSIDQuery(szDomain, szSID, cbSID) == 0) return 1;
    char szWorkgroup[256];
    if (DRAVWinWorkgroupGet(szWorkgroup, sizeof(szWorkgroup)) != 0) return -1;
    if (WINIDomainSIDQuery(szWorkgroup, szSID, cbSID) == 0) return 1;
    return QLIBC_FAIL(drav::service::kErrNoDomainSid);
}
