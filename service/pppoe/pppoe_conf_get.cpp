/*
 * Reads the stored PPPoE account back into the caller's record. A committed change is finished
 * first, so that both files belong to the same account; then the interface and user name come from
 * pppoe.conf, and the name, still in its escaped form, is the key to the password's line in the
 * secrets file.
 */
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

std::string_view Trim(std::string_view s, const char *set) {
    size_t b = s.find_first_not_of(set);
    // With nothing but characters of the set there is no last one to find, so the empty view is
    // returned early.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(set) - b + 1);
}

// The stored name with the backslash before each '#' taken out.
std::string Unescape(std::string_view stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        // Only the backslash is skipped; the '#' is added on the next pass, so "a\#b" gives "a#b".
        // A backslash at the end is kept.
        if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == '#') continue;
        out += stored[i];
    }
    return out;
}

}  // namespace

int DRAVPPPoEConfGet(DRAV_PPPOE_CONF *pConf) {
    if (pConf == nullptr) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " bad parameter PPPoEConf");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Fields not filled below read as empty: without a USER, or without a matching secrets line,
    // the name and password stay blank.
    memset(pConf, 0, sizeof(*pConf));
    // The files read are those of the last change made.
    if (drav::pppoe::FinishChange() != 0) return -1;
    if (QLIBCFileGetKeyValue(drav::pppoe::kConf, "ETH", pConf->szIF, sizeof(pConf->szIF), 0) <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get PPPoE ETH setting." QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    char stored[256];
    if (QLIBCFileGetKeyValue(drav::pppoe::kConf, "USER", stored, sizeof(stored), 0) <= 0 ||
        stored[0] == '\0')
        return 0;
    std::string word;
    int code = qlibc::file::ReadLines(drav::pppoe::kSecrets, [&](std::string_view line) {
        // A user name that starts with '#' is stored as "\#", so it is not taken for a comment.
        if (!line.empty() && line[0] == '#') return qlibc::file::Visit::kNext;
        // The first '*' is the server field, since DRAVPPPoEConfSet refuses a user name that
        // contains one.
        size_t star = line.find('*');
        if (star == std::string_view::npos || Trim(line.substr(0, star), " \t") != stored)
            return qlibc::file::Visit::kNext;
        (void)qlibc::CopyCut(pConf->szUser, Unescape(stored));
        // The secret is the word after the server, read as the PPP daemon reads it.
        drav::pppoe::ReadWord(line.substr(star + 1), &word);
        (void)qlibc::CopyCut(pConf->szPassword, word);
        // The first matching line wins.
        return qlibc::file::Visit::kStop;
    });
    // Wiped before the result is looked at, so the error returns below leave no password behind
    // either.
    qlibc::Wipe(&word);
    if (code == QLIBC_E_OPEN) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to open %s", drav::pppoe::kSecrets);
        return QLIBC_FAIL(code);
    }
    if (code != 0) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to read %s", drav::pppoe::kSecrets);
        return QLIBC_FAIL(code);
    }
    return 0;
}
