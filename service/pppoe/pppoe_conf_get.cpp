#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_service.h"
#include "service/pppoe/pppoe_internal.h"

using drav::pppoe::kModule;

namespace {

std::string_view Trim(std::string_view s, const char *set) {
    size_t b = s.find_first_not_of(set);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(set) - b + 1);
}

// The stored name with the backslash before each '#' taken out.
std::string Unescape(std::string_view stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == '#') continue;
        out += stored[i];
    }
    return out;
}

}  // namespace

int DRAVPPPoEConfGet(DRAV_PPPOE_CONF *pConf) {
    if (pConf == nullptr) {
        qlibc::Log(LOG_ERR, "%s (%d) bad parameter PPPoEConf", kModule, __LINE__);
        return -1;
    }
    memset(pConf, 0, sizeof(*pConf));
    if (QLIBCFileGetKeyValue(drav::pppoe::kConf, "ETH", pConf->szIF, sizeof(pConf->szIF), 0) <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get PPPoE ETH setting." QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    char stored[256];
    if (QLIBCFileGetKeyValue(drav::pppoe::kConf, "USER", stored, sizeof(stored), 0) <= 0 ||
        stored[0] == '\0')
        return 0;
    qlibc::FilePtr fp(fopen(drav::pppoe::kSecrets, "re"));
    if (!fp) {
        qlibc::Log(LOG_ERR, "%s (%d) Failed to open %s", kModule, __LINE__, drav::pppoe::kSecrets);
        return -1;
    }
    char line[512];
    while (fgets(line, sizeof(line), fp.get()) != nullptr) {
        if (line[0] == '#') continue;
        std::string_view l(line);
        size_t star = l.find('*');
        if (star == std::string_view::npos) continue;
        if (Trim(l.substr(0, star), " \t") != stored) continue;
        (void)qlibc::CopyCut(pConf->szUser, Unescape(stored));
        std::string_view pw = Trim(l.substr(star + 1), " \t\r\n");
        if (pw.size() >= 2 && pw.front() == '"' && pw.back() == '"')
            pw = pw.substr(1, pw.size() - 2);
        (void)qlibc::CopyCut(pConf->szPassword, pw);
        break;
    }
    return 0;
}
