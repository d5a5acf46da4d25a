#include <unistd.h>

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
        if (qlibc::IsControl(c) || c == ' ' || strchr("`$\\\"';&|<>(){}*?[]~!", c) != nullptr)
            return false;
    return true;
}

// The secret's quoted word carries every byte but a line break, which would end
// the secrets line; the daemon takes a secret that begins with "@/" for the name
// of a file that holds it.
bool IsPassword(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos && !s.starts_with("@/");
}

// What a change made beside the files and did not commit.
void DropStaged() {
    (void)unlink(drav::pppoe::kSecretsNext);
    (void)unlink(drav::pppoe::kConfStage);
}

// The new secrets file beside the old one: 0600 from its creation, synced.
int StageSecrets(const std::string &line) {
    qlibc::file::FileOwner owner = qlibc::file::NewFileOwner();
    owner.mode = 0600;
    int code = qlibc::file::ReplaceWhole(drav::pppoe::kSecretsNext, line, owner);
    if (code == 0) return 0;
    if (code == QLIBC_E_OPEN)
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to open tmp file to write PPPoE setting (%s)",
                        strerror(errno));
    else
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to fflush PPPoE setting.(%s)", strerror(errno));
    return QLIBC_FAIL(code);
}

int SetKey(const char *szKey, const std::string &value) {
    if (QLIBCFileSetKeyValue(drav::pppoe::kConfStage, szKey, value.c_str(), "%s=%s\n") >= 0)
        return 0;
    QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to edit %s", drav::pppoe::kConf);
    return -1;
}

// The new pppoe.conf, edited beside the old one; its rename to the name beside
// pppoe.conf commits the change. The stage begins as a second name of pppoe.conf:
// each key is set through a rewrite, which gives the stage a file of its own
// (with pppoe.conf's owner and mode) and leaves pppoe.conf as it is.
int StageConf(const std::string &iface, const std::string &user) {
    // A missing pppoe.conf is made from nothing, as setting a key makes it.
    if (link(drav::pppoe::kConf, drav::pppoe::kConfStage) != 0 && errno != ENOENT) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to edit %s", drav::pppoe::kConf);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    if (SetKey("ETH", iface) != 0 || SetKey("USER", user) != 0) return -1;
    if (rename(drav::pppoe::kConfStage, drav::pppoe::kConfNext) != 0) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to edit %s", drav::pppoe::kConf);
        return QLIBC_FAIL(QLIBC_E_RENAME);
    }
    qlibc::file::SyncDir(drav::pppoe::kDir);
    return 0;
}

// The secret's copies, the record taken by value and the secrets line, wiped
// whichever way the change ends.
struct Secrets {
    DRAV_PPPOE_CONF *pConf;
    std::string line;
    ~Secrets() {
        qlibc::Wipe(&line);
        explicit_bzero(pConf->szPassword, sizeof(pConf->szPassword));
    }
};

}  // namespace

int DRAVPPPoEConfSet(DRAV_PPPOE_CONF conf) {
    Secrets secrets{&conf, {}};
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
    // The two files change together: an earlier change that was committed is finished
    // first, one that was not is dropped.
    if (drav::pppoe::FinishChange() != 0) return -1;
    DropStaged();
    // The line's room reserved whole, so that it never moves.
    secrets.line.reserve(escaped.size() + 3 + 2 * password.size() + 2 + 1);
    secrets.line.append(escaped).append("\t*\t");
    drav::pppoe::AppendSecretWord(password, &secrets.line);
    secrets.line += '\n';
    if (StageSecrets(secrets.line) != 0 || StageConf(std::string(iface), escaped) != 0) {
        DropStaged();
        return -1;
    }
    return drav::pppoe::FinishChange();
}
