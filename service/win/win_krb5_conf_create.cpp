#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "service/win/win_join.h"

namespace {

// A controller entry as a kdc line names it: a port dropped from "host:port" and
// "[address]:port", a bare IPv6 address put in the brackets the Kerberos library
// reads; anything else as given.
std::string KdcOf(const std::string &entry) {
    if (entry.front() == '[') {
        size_t close = entry.find(']');
        if (close != std::string::npos && (close + 1 == entry.size() || entry[close + 1] == ':'))
            return entry.substr(0, close + 1);
        return entry;
    }
    size_t colon = entry.find(':');
    if (colon == std::string::npos) return entry;
    if (entry.find(':', colon + 1) == std::string::npos) return entry.substr(0, colon);
    return "[" + entry + "]";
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
    std::string conf = "[libdefaults]\n\tdefault_realm = " + realm +
                       "\n\tdns_lookup_realm = true\n\tdns_lookup_kdc = " +
                       (addresses.empty() || blFirst == 1 ? "true" : "false") + "\n\n[realms]\n\t" +
                       realm + " = {\n";
    if (blWithIP) {
        for (const std::string &entry : drav::win::SplitCommas(addresses)) {
            if (entry.empty() || entry == "*") continue;
            conf += "\t\tkdc = " + KdcOf(entry) + "\n";
        }
    }
    conf += "\t}\n";
    // Replaced whole: a login never meets a cut or empty configuration.
    int code = qlibc::file::ReplaceWhole(drav::win::kKrb5Conf, conf,
                                         qlibc::file::OwnerOrDefault(drav::win::kKrb5Conf));
    if (code != 0) return QLIBC_FAIL(code);
    return 1;
}
