#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/text.h"
#include "drav_service.h"
#include "service/pppoe/pppoe_internal.h"

using drav::pppoe::kModule;

namespace {

// The start scripts read pppoe.conf as shell: the interface is a plain name,
// and the user name holds no blank, control or shell character ('#' is stored
// escaped and stays allowed).
bool IsInterface(std::string_view s) {
    if (s.empty() || s.size() > 15) return false;
    for (unsigned char c : s)
        if (!(isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

bool IsUser(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == ' ' || strchr("`$\\\"';&|<>(){}*?[]~!", c) != nullptr)
            return false;
    return true;
}

// A control byte in the secret would add a line to the secrets file.
bool IsPassword(std::string_view s) {
    return !qlibc::HasControl(s);
}

int SetKey(const char *szKey, const char *szValue) {
    if (QLIBCFileSetKeyValue(drav::pppoe::kConf, szKey, szValue, "%s=%s\n") >= 0) return 0;
    qlibc::Log(LOG_ERR, "%s (%d) Failed to edit %s", kModule, __LINE__, drav::pppoe::kConf);
    return -1;
}

// The secrets file replaced whole: its temporary is 0600 from its creation and
// synced before it takes the file's place, so a failure keeps the old one.
int WriteSecrets(const std::string &line) {
    qlibc::file::FileOwner owner = qlibc::file::NewFileOwner();
    owner.mode = 0600;
    int code = qlibc::file::ReplaceWhole(drav::pppoe::kSecrets, line, owner);
    if (code == QLIBC_E_OPEN)
        qlibc::Log(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", kModule,
                   __LINE__, strerror(errno));
    else if (code == QLIBC_E_WRITE)
        qlibc::Log(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", kModule, __LINE__,
                   strerror(errno));
    return code == 0 ? 0 : -1;
}

}  // namespace

int DRAVPPPoEConfSet(DRAV_PPPOE_CONF conf) {
    std::string_view iface(conf.szIF, strnlen(conf.szIF, sizeof(conf.szIF)));
    std::string_view user(conf.szUser, strnlen(conf.szUser, sizeof(conf.szUser)));
    std::string_view password(conf.szPassword, strnlen(conf.szPassword, sizeof(conf.szPassword)));
    if (!IsInterface(iface) || !IsUser(user) || !IsPassword(password))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string escaped;
    for (char c : user) {
        if (c == '#') escaped += '\\';
        escaped += c;
    }
    if (escaped.size() > 511) escaped.resize(511);
    if (SetKey("ETH", std::string(iface).c_str()) != 0 || SetKey("USER", escaped.c_str()) != 0)
        return -1;
    return WriteSecrets(escaped + "\t*\t" + std::string(password) + "\n");
}
