#include <cstring>

#include "core/cxx/text.h"
#include "service/win/win_internal.h"

namespace {

// Copies a part whole into its buffer; false when it does not fit.
bool Put(std::string_view part, char *szOut, int cbOut) {
    // The extra byte is for the terminating zero: 15 characters need a buffer of 16.
    if (part.size() + 1 > static_cast<size_t>(cbOut)) return false;
    memcpy(szOut, part.data(), part.size());
    szOut[part.size()] = '\0';
    return true;
}

}  // namespace

int DRAVWinWbinfoAuthUserGet(char *szDomain, int cbDomain, char *szUser, int cbUser,
                             char *szPassword, int cbPassword) {
    if (szDomain == nullptr || szUser == nullptr || szPassword == nullptr || cbDomain <= 0 ||
        cbUser <= 0 || cbPassword <= 0) {
        QLIBC_LOG(LOG_ERR, "get auth user parameter fail");
        return -1;
    }
    std::string out, line;
    if (!drav::win::ToolOutput({drav::win::kNet, "getauthuser"}, &out)) {
        QLIBC_LOG(LOG_ERR, "get auth user fail");
        return -1;
    }
    bool haveLine = drav::win::FirstLine(out, 1024, &line);
    qlibc::Wipe(&out);
    if (!haveLine) {
        QLIBC_LOG(LOG_ERR, "verify auth user fail");
        return -1;
    }
    // This is a view into line, so line must not be wiped before the last Put.
    std::string_view rest = qlibc::TrimEnd(line, "\r\n");
    int rc = 0;
    // "CORP\svc%pa%ss" gives "CORP", "svc" and "pa%ss", as only the first percent sign splits.
    // Without a backslash the whole line is the domain, and the other two buffers are not written.
    // Errors go through rc so that the wipe below is reached.
    size_t slash = rest.find('\\');
    if (!Put(rest.substr(0, slash), szDomain, cbDomain)) {
        QLIBC_LOG(LOG_ERR, "get auth user, domain buffer size not enough");
        rc = -1;
    } else if (slash != std::string_view::npos) {
        rest.remove_prefix(slash + 1);
        size_t pct = rest.find('%');
        if (!Put(rest.substr(0, pct), szUser, cbUser)) {
            QLIBC_LOG(LOG_ERR, "get auth user, user buffer size not enough");
            rc = -1;
        } else if (pct != std::string_view::npos &&
                   !Put(rest.substr(pct + 1), szPassword, cbPassword)) {
            QLIBC_LOG(LOG_ERR, "get auth user, pass buffer size not enough");
            rc = -1;
        }
    }
    qlibc::Wipe(&line);
    return rc;
}
