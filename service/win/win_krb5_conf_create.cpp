#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/win/win_join.h"

namespace {

// What a kdc value may hold: the bytes of host names and of IPv4 and IPv6
// addresses (a zone after '%'), and the '*' an entry may carry. Anything else
// ('{' and '}' open and close profile groups, '=', ';', '#', quotes, blanks)
// is the profile's own syntax, and no controller's name.
bool KdcHostPlain(std::string_view host) {
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':' ||
                        c == '%' || c == '*';
        if (!ok) return false;
    }
    return true;
}

// What a realm may hold: the bytes of a DNS name, as a domain's realm has them.
// Any other one (a blank, '=', '{', '}', '[', ']', '#', ';', a quote) is the
// profile's own syntax: the file would not read, or would read as another realm.
bool RealmPlain(std::string_view realm) {
    if (realm.empty()) return false;
    for (char c : realm) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int DRAVWinKrb5ConfCreate(const DRAV_WIN_JOIN_INFO *pWork, int blWithIP, int blFirst) {
    if (!QLIBC_CHECK_ARG(nullptr != pWork, "((void *)0) != pWork")) return -1;
    if (!drav::win::JoinFieldsClean(*pWork, "WINIDoKrb5Login")) return -1;
    std::string addresses;
    if (blWithIP && pWork->szDCList[0] != '\0')
        addresses.assign(pWork->szDCList, strnlen(pWork->szDCList, sizeof(pWork->szDCList)));
    qlibc::SzListPtr entries(QLIBCSzListAlloc(512));
    if (!entries) {
        QLIBC_LOG(LOG_ERR, "QLIBCSzListAlloc() failed.");
        return -1;
    }
    const std::string realm(pWork->szRealm, strnlen(pWork->szRealm, sizeof(pWork->szRealm)));
    if (!RealmPlain(realm)) {
        QLIBC_LOG(LOG_ERR, "no realm in [%s]: krb5.conf not written",
                  qlibc::Visible(realm, 64).c_str());
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    std::string conf = "[libdefaults]\n\tdefault_realm = " + realm +
                       "\n\tdns_lookup_realm = true\n\tdns_lookup_kdc = " +
                       (addresses.empty() || blFirst == 1 ? "true" : "false") + "\n\n[realms]\n\t" +
                       realm + " = {\n";
    if (blWithIP) {
        for (std::string_view field : qlibc::Split(addresses, ',')) {
            const std::string entry(field);
            const drav::win::HostPort hp = drav::win::SplitHostPort(entry);
            // An entry naming no host has no kdc line, nor has one that stands
            // for any controller.
            if ((hp.wellFormed && hp.host.empty()) || hp.host == "*") continue;
            if (!hp.wellFormed || !KdcHostPlain(hp.host)) {
                QLIBC_LOG(LOG_ERR, "no controller in [%s]: krb5.conf not written", entry.c_str());
                return QLIBC_FAIL(QLIBC_E_PARAM);
            }
            // The host alone, an IPv6 address in the brackets the Kerberos library reads.
            conf += "\t\tkdc = " + (hp.v6 ? "[" + hp.host + "]" : hp.host) + "\n";
        }
    }
    conf += "\t}\n";
    // Replaced whole: a login never meets a cut or empty configuration.
    int code = qlibc::file::ReplaceWhole(drav::win::kKrb5Conf, conf,
                                         qlibc::file::OwnerOrDefault(drav::win::kKrb5Conf));
    if (code != 0) return QLIBC_FAIL(code);
    return 1;
}
