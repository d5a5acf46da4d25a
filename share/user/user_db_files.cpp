/*
 * Describes the user cache to the shared account cache code and holds the one kept instance that
 * queries reuse. Each database file is tied to its handle in DRAV_USER_DB, and the source text
 * files are tied to the handles they feed. The layout gathers these tables with the Build
 * function.
 */
#include "share/user/user_internal.h"

namespace drav::user {
namespace {

using File = account::CacheFile<DRAV_USER_DB>;

const File kName = {".name.3810", &DRAV_USER_DB::pName, false, false};
const File kMisc = {".misc.3810", &DRAV_USER_DB::pMisc, false, false};
const File kShadowFile = {".shadow.3810", &DRAV_USER_DB::pShadow, false, true};
const File kSmb = {".smb.3810", &DRAV_USER_DB::pSmb, false, true};
const File kUid = {".uid.3810", &DRAV_USER_DB::pUid, true, false};
const File kAppPrivFile = {".appprivilege.3810", &DRAV_USER_DB::pAppPrivilege, false, false};

const File kOrder[] = {kName, kMisc, kShadowFile, kSmb, kUid, kAppPrivFile};
// Holds the same six handles as kOrder in another order, with pAppPrivilege ahead of pUid and
// pSmb.
QLIBBDB *DRAV_USER_DB::*const kMarks[] = {&DRAV_USER_DB::pName,   &DRAV_USER_DB::pMisc,
                                          &DRAV_USER_DB::pShadow, &DRAV_USER_DB::pAppPrivilege,
                                          &DRAV_USER_DB::pUid,    &DRAV_USER_DB::pSmb};
const account::Source<DRAV_USER_DB> kSources[] = {{kPasswd, &DRAV_USER_DB::pName},
                                                  {kUserConf, &DRAV_USER_DB::pMisc},
                                                  {kShadow, &DRAV_USER_DB::pShadow},
                                                  {kAppPriv, &DRAV_USER_DB::pAppPrivilege}};

}  // namespace

const account::CacheLayout<DRAV_USER_DB> kUserCache = {
    kDefaultBase, kTempBase,           kOrder, kOrder, kMarks, kSources, true, Build,
    "user",       "DRAVUserDBRebuild", true,   true};

// The static is constructed on the first call, and later calls return that same object.
account::KeptCache<DRAV_USER_DB> &KeptUsers() {
    static account::KeptCache<DRAV_USER_DB> kept(kUserCache);
    return kept;
}

// Cache keys are upper-cased, so callers convert a name here before looking it up.
bool UpperName(const char *szName, char *szOut, int cbOut) {
    if (QLIBCUnicodeUTF8StrUpper(szName, szOut, cbOut) >= 0) return true;
    QLIBC_LOG(LOG_ERR, "QLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
    return false;
}

}  // namespace drav::user
