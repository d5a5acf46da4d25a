#include "core/cxx/fixed.h"
#include "service/win/win_internal.h"

int DRAVDomainNameGetBySid(const char *szSid, char *szName, int cbName) {
    if (szSid == nullptr || szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string out;
    if (!drav::win::ToolOutput({drav::win::kWbinfo, "-s", szSid}, &out)) {
        QLIBC_LOG(LOG_ERR, "%s fail.", drav::win::kWbinfo);
        return -1;
    }
    std::string line;
    if (!drav::win::FirstLine(out, 1024, &line)) {
        QLIBC_LOG(LOG_ERR, "wbinfo Get name fail. sid=%s", szSid);
        return -1;
    }
    // The answer is the name, a blank and the account type; the name may hold blanks.
    size_t blank = line.rfind(' ');
    if (blank == std::string::npos) return -1;
    qlibc::CopyCut(szName, cbName, std::string_view(line).substr(0, blank));
    return 0;
}
