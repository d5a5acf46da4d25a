/*
 * Rewrites a comma list in place without repeated entries, using the keys of a hash as the set.
 * The entries come back in the order the hash lists its keys, which need not be the order given.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/owners.h"
#include "share/sharedb/sharedb_internal.h"

int RemoveSameUsers(char *szList) {
    if (szList == nullptr) {
        QLIBC_LOG(LOG_ERR, "szUserList is NULL!!\n");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (*szList == '\0') return 0;
    qlibc::SzHashPtr seen(QLIBCSzHashAlloc(1024));
    qlibc::SzListPtr keys(QLIBCSzListAlloc(512));
    if (!seen || !keys) return QLIBC_FAIL(QLIBC_E_NOMEM);
    std::string_view rest(szList);
    std::string entry;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        entry.assign(rest.substr(0, comma));
        // The last entry has no comma after it, so the whole rest is dropped and the loop ends.
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        // Empty entries are skipped: "a,,b,a" keeps only a and b.
        if (!entry.empty() && QLIBCSzHashSetValue(qlibc::InOut(seen), entry.c_str(), "") < 0)
            return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    if (QLIBCSzHashEnumKey(seen.get(), qlibc::InOut(keys)) < 0) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // Never longer than the list it replaces.
    std::string joined;
    for (int i = 0; i < keys->nItem; ++i) {
        if (i > 0) joined += ',';
        joined += QLIBCSzListGet(keys.get(), i);
    }
    // The caller's buffer is first written here, so a failure above leaves the list as it was.
    memcpy(szList, joined.c_str(), joined.size() + 1);
    return 1;
}
