/*
 * Turns an array of names into a comma-separated list of those that exist, in their stored
 * spelling. AgainstOf first gathers the databases and the answers about the domain, and
 * UserValidListBuild then filters each name, collects the survivors and writes them into the
 * caller's buffer. Lookup results are remembered in the shared Against, so lists built with the
 * same one do not repeat them.
 */
#include <cstring>
#include <string>

#include "core/cxx/owners.h"
#include "drav/share_services.h"
#include "share/validuser/valid_user_internal.h"

namespace drav::validuser {

Against AgainstOf(DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB) {
    Against a{.groups = pGroupDB, .users = pUserDB, .stored = {}, .lists = {}};
    // Without a user database the flags stay false, and UserValidListBuild refuses such an
    // Against.
    if (pUserDB == nullptr) return a;
    a.groupsUnchecked = pGroupDB != nullptr &&
                        drav::services::ForShares().winsBdbIsNeedToRebuild(pGroupDB->pName) == 1;
    a.usersUnchecked = drav::services::ForShares().winsBdbIsNeedToRebuild(pUserDB->pName) == 1;
    char szDomain[1024];
    int member = 0, samba = 0;
    // A failed query counts as not being in a domain, so domain names are then dropped from the
    // lists.
    if (drav::services::ForShares().winiQuery1(szDomain, sizeof(szDomain), &member, &samba) != 0)
        member = samba = 0;
    a.domainNames = member != 0 && samba != 0;
    return a;
}

int UserValidListBuild(const char *const *pNames, char **ppOut, int *pcbOut,
                       const Against &against) {
    DRAV_GROUP_DB *pGroupDB = against.groups;
    DRAV_USER_DB *pUserDB = against.users;
    if (pNames == nullptr || pUserDB == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr out(QLIBCSzListAlloc(512));
    qlibc::SzHashPtr seen(QLIBCSzHashAlloc(512));
    if (!out || !seen) return QLIBC_FAIL(QLIBC_E_NOMEM);
    int total = 0;
    for (const char *const *p = pNames; *p != nullptr; ++p) {
        const char *szName = *p;
        if (QLIBCUnicodeUTF8StrCaseCmp(szName, "nobody") == 0) continue;
        bool domain = UserTypeGet(szName) == DRAV_USER_TYPE_DOMAIN;
        if (domain && !against.domainNames) continue;
        char szUpper[493];
        if (QLIBCUnicodeUTF8StrUpper(szName, szUpper, sizeof(szUpper)) < 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
            return -1;
        }
        // Duplicates are told by the upper-cased name: after "bob", a later "BOB" is skipped. The
        // leading '@' stays in the key, so a group and a user of the same name remain distinct.
        if (QLIBCSzHashGetValue(seen.get(), szUpper) != nullptr) continue;
        if (QLIBCSzHashSetValue(qlibc::InOut(seen), szUpper, "") < 0) return -1;
        std::string valid;
        const bool group = szName[0] == '@';
        if (group && pGroupDB == nullptr) return QLIBC_FAIL(QLIBC_E_BADTEXT);
        // When the database is reported as needing a rebuild, a domain name is kept as written,
        // without a lookup and without being remembered.
        if (domain && (group ? against.groupsUnchecked : against.usersUnchecked)) {
            valid = szName;
        } else if (auto known = against.stored.find(szUpper); known != against.stored.end()) {
            valid = known->second;
        } else {
            // A stored group name has room for 491 bytes, a user name for 492.
            char szStored[493];
            // The group database is asked without the leading '@', which is put back in front of
            // the stored name.
            if (group &&
                DRAVGroupDBCheckExists(pGroupDB, szUpper + 1, static_cast<int>(strlen(szUpper + 1)),
                                       szStored, sizeof(szStored) - 1) == 1)
                valid = std::string("@") + szStored;
            else if (!group &&
                     DRAVUserDBCheckExists(pUserDB, szUpper, static_cast<int>(strlen(szUpper)),
                                           szStored, sizeof(szStored)) == 1)
                valid = szStored;
            // An empty result is remembered too, so a name that was not found is not looked up
            // again.
            against.stored.emplace(szUpper, valid);
        }
        if (valid.empty()) continue;
        if (QLIBCSzListPush(qlibc::InOut(out), valid.c_str()) < 0) return -1;
        // The extra byte is for the comma or, after the last name, the terminator: "bob" and
        // "@staff" need 4 + 7 = 11 bytes.
        total += static_cast<int>(valid.size()) + 1;
    }
    // The caller's buffer is untouched up to here, so earlier failures leave it as it was.
    void *block = *ppOut;
    // With no valid names one byte is still requested, to hold an empty string.
    if (QLIBCCheckAndRealloc(&block, pcbOut, total > 0 ? total : 1) != 0) return -1;
    *ppOut = static_cast<char *>(block);
    // Zeroing the block supplies the final terminator, since the loop below copies names without
    // theirs.
    memset(*ppOut, 0, static_cast<size_t>(*pcbOut));
    char *at = *ppOut;
    for (int i = 0; i < out->nItem; ++i) {
        const char *item = QLIBCSzListGet(out.get(), i);
        if (i > 0) *at++ = ',';
        size_t n = strlen(item);
        memcpy(at, item, n);
        at += n;
    }
    return 0;
}

}  // namespace drav::validuser
