/*
 * Decides whether a path lies in a user's home and reports whose home it is. The path is split
 * into components, InHomesArea judges and strips the front ones, UserOf derives the user and the
 * expected home from the rest, and ResultBuild stores both. The answer is 1 for yes, 0 for no and
 * -1 for an error. A 0 can still come with a filled result, because the result is built before the
 * last checks, so the caller has to free it in that case too.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_share.h"
#include "service/svclink/svclink_internal.h"
#include "share/share_errors.h"

namespace {

constexpr size_t kMaxPath = 4094;
// Enough for the longest shape: three components for a homes area on a USB volume plus three for a
// domain or LDAP user. Deeper components do not affect the answer.
constexpr size_t kMaxComponents = 6;

using Parts = std::vector<std::string>;

bool PlainNumber(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The first six non-empty components; false logged as the tokenizer's failure.
bool Components(const char *szPath, Parts *pOut) {
    if (strlen(szPath) > kMaxPath) {
        QLIBC_LOG(LOG_ERR, "Input length larget than DRAV_MAXPATH! (errno=%m)");
        QLIBC_ERR(QLIBC_E_BUFFER);
    } else {
        qlibc::SzListPtr list(QLIBCSzListAlloc(512));
        if (list && QLIBCStrTok(szPath, "/", qlibc::InOut(list)) >= 0) {
            for (int i = 0; i < list->nItem && pOut->size() < kMaxComponents; ++i)
                pOut->push_back(QLIBCSzListGet(list.get(), i));
            return true;
        }
        QLIBC_LOG(LOG_ERR, "Fail to allocate token list!" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
    }
    QLIBC_LOG(LOG_ERR, "Fail to tokenize %s! " QLIBC_ERR_STATE_FMT, szPath, QLIBC_ERR_STATE_ARGS);
    return false;
}

// Whether the front of the components is the homes area; takes those components
// off. -1 when the homes share cannot be read.
int InHomesArea(Parts *pParts, int checkService) {
    // Needs at least three components, which DRAVServiceHomePathCheck makes sure of, as c[1] and
    // c[2] are read below without a test.
    Parts &c = *pParts;
    auto drop = [&](size_t n) { c.erase(c.begin(), c.begin() + static_cast<long>(n)); };
    const bool usb = c[0].starts_with("volumeUSB");
    if (!c[0].starts_with("volume")) {
        const std::string joined = "/" + c[0] + "/" + c[1] + "/" + c[2];
        drop(3);
        return joined.starts_with(drav::svclink::kHomesLink) ? 1 : 0;
    }
    // This way goes by the name alone: for /volume1/homes/bob, "volume1" and "homes" are dropped
    // and "bob" stays. On a USB volume one more component stands before the homes name.
    if (checkService != 1) {
        drop(usb ? 2 : 1);
        if (c.empty()) return 0;
        const bool in = c[0].starts_with("homes");
        drop(1);
        return in ? 1 : 0;
    }
    DRAVSHARE *pShare = nullptr;
    if (DRAVShareGet("homes", &pShare) < 0) {
        DRAVShareFree(pShare);
        // Having no homes share is an answer, not an error. The location components are still
        // dropped, so that UserOf starts at the user part.
        if (QLIBCErrGet() == DRAV_E_SHARE_NOENT) {
            drop(usb ? 3 : 2);
            return 0;
        }
        QLIBC_LOG(LOG_ERR, "DRAVShareGet() failed! " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Joined before drop() takes these components away.
    const std::string joined = usb ? "/" + c[0] + "/" + c[1] + "/" + c[2] : "/" + c[0] + "/" + c[1];
    const bool in = joined.starts_with(pShare->szPath);
    DRAVShareFree(pShare);
    drop(usb ? 3 : 2);
    return in ? 1 : 0;
}

struct HomeUser {
    int kind = 0;
    std::string name, home;
};

// The user that the remaining components name; false for any other shape.
bool UserOf(const Parts &c, HomeUser *pUser) {
    if (c.empty()) return false;
    const bool domain = c[0].starts_with("@DH-"), ldap = c[0].starts_with("@LH-");
    if (!domain && !ldap) {
        pUser->kind = DRAV_USER_TYPE_LOCAL;
        pUser->name = c[0];
        pUser->home = std::string(drav::svclink::kHomesLink) + "/" + c[0];
        return true;
    }
    if (c.size() < 3) return false;
    // "@DH-CORP/1/mary-ann-1104" gives realm "CORP" and user "mary-ann", as the cut is at the last
    // dash. The name becomes CORP\mary-ann, or mary-ann@CORP with "@LH-" in front.
    const std::string realm = c[0].substr(4);
    const size_t dash = c[2].rfind('-');
    if (realm.empty() || !PlainNumber(c[1]) || dash == std::string::npos || dash == 0 ||
        !PlainNumber(std::string_view(c[2]).substr(dash + 1)))
        return false;
    const std::string user = c[2].substr(0, dash);
    pUser->kind = domain ? DRAV_USER_TYPE_DOMAIN : DRAV_USER_TYPE_LDAP;
    pUser->name = domain ? realm + "\\" + user : user + "@" + realm;
    pUser->home = std::string(drav::svclink::kHomesLink) + "/" + c[0] + "/" + c[1] + "/" + c[2];
    return true;
}

int ResultBuild(const HomeUser &user, DRAV_SERVICE_HOME_CHECK_RESULT **ppResult) {
    qlibc::SzHashPtr conf(QLIBCSzHashAlloc(512));
    bool filled = conf != nullptr;
    filled = filled && QLIBCSzHashSetValue(qlibc::InOut(conf), "user name", user.name.c_str()) >= 0;
    filled = filled && QLIBCSzHashSetValue(qlibc::InOut(conf), "home path", user.home.c_str()) >= 0;
    if (!filled) {
        QLIBC_LOG(LOG_ERR, "Fail to allocate config hash!" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (DRAVServiceHomeCheckResultAlloc(ppResult, conf.get()) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to allocate check result!" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int DRAVServiceHomePathCheck(const char *szPath, int checkService, int checkUser,
                             DRAV_SERVICE_HOME_CHECK_RESULT **ppResult) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG('/' == *szPath, "'/' == *szPath")) return -1;
    if (!QLIBC_CHECK_ARG(ppResult != nullptr, "NULL != ppResult")) return -1;
    Parts parts;
    if (!Components(szPath, &parts)) return -1;
    // Too short to name both an area and a user, so a plain no that leaves *ppResult untouched.
    if (parts.size() < 3) return 0;
    const int inArea = InHomesArea(&parts, checkService);
    if (inArea < 0) return -1;
    HomeUser user;
    if (!UserOf(parts, &user)) return 0;
    if (ResultBuild(user, ppResult) < 0) return -1;
    DRAV_SERVICE_HOME_CHECK_RESULT *p = *ppResult;
    p->checkService = checkService;
    p->checkUser = checkUser;
    p->userKind = user.kind;
    p->homesEnabled = DRAVServiceUserHomeIsEnabled(user.kind, nullptr);
    p->expired = 0;
    // The homes setting decides the answer only when checkService is 1; otherwise it is just
    // reported in homesEnabled.
    if (inArea == 0 || (checkService == 1 && p->homesEnabled != 1)) return 0;
    if (checkUser != 1) return 1;
    DRAVUSER *pUser = nullptr;
    if (DRAVUserGet(p->userName, &pUser) < 0) {
        DRAVUserFree(pUser);
        // An unknown user is a no, while another lookup failure is an error.
        return QLIBCErrGet() == drav::share::kErrNoUser ? 0 : -1;
    }
    // Expiry is only reported. The return value depends on whether the home recorded for the user
    // is exactly the derived path.
    if (DRAVUserCheckExpired(pUser->expireDay) > 0) p->expired = 1;
    const bool sameHome = pUser->szHome != nullptr && strcmp(pUser->szHome, p->homePath) == 0;
    DRAVUserFree(pUser);
    return sameHome ? 1 : 0;
}
