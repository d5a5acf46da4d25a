#include <cstdio>
#include <cstring>

#include "core/cxx/owners.h"
#include "service/win/win_join.h"

int DRAVWinKrb5ConfCreate(const DRAV_WIN_JOIN_INFO *pWork, int blWithIP, int blFirst) {
    if (!QLIBC_CHECK_ARG(nullptr != pWork, "((void *)0) != pWork")) return -1;
    if (!drav::win::JoinFieldsClean(*pWork, "WINIDoKrb5Login")) return -1;
    qlibc::FilePtr fp(fopen(drav::win::kKrb5Conf, "we"));
    if (!fp) return QLIBC_FAIL(QLIBC_E_OPEN);
    std::string addresses;
    if (blWithIP && pWork->szDCList[0] != '\0')
        addresses.assign(pWork->szDCList, strnlen(pWork->szDCList, sizeof(pWork->szDCList)));
    qlibc::SzListPtr entries(QLIBCSzListAlloc(512));
    if (!entries) {
        QLIBC_LOG(LOG_ERR, "QLIBCSzListAlloc() failed.");
        return -1;
    }
    bool ok = fprintf(fp.get(),
                      "[libdefaults]\n\tdefault_realm = %s\n\tdns_lookup_realm = true\n"
                      "\tdns_lookup_kdc = %s\n\n[realms]\n\t%s = {\n",
                      pWork->szRealm, addresses.empty() || blFirst == 1 ? "true" : "false",
                      pWork->szRealm) > 0;
    if (blWithIP) {
        for (const std::string &entry : drav::win::SplitCommas(addresses)) {
            if (entry.empty() || entry == "*") continue;
            std::string kdc = entry.substr(0, entry.find(':'));
            if (fprintf(fp.get(), "\t\tkdc = %s\n", kdc.c_str()) < 0) ok = false;
        }
    }
    if (fputs("\t}\n", fp.get()) < 0 || fflush(fp.get()) != 0) ok = false;
    return ok ? 1 : -1;
}
