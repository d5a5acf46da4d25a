/*
 * Builds a user record out of the colon-separated lines kept in the user cache. DRAVUserDBGet
 * takes the passwd line first, then for local users the shadow line and an optional misc line. The
 * passwd and shadow lines are split in place, so their strings must outlive the field pointers
 * passed to DRAVUserAlloc.
 */
#include <cstdlib>
#include <cstring>

#include <string>

#include "share/user/user_internal.h"

namespace {

// A record's value as text (a stored line may lack its terminator).
bool Read(QLIBBDB *db, const char *szKey, std::string *pValue) {
    void *pData = nullptr;
    int cbData = 0;
    // The key length counts the terminating zero, which is part of the stored key.
    int rc = QLIBCBdbGet(db, szKey, static_cast<int>(strlen(szKey)) + 1, &pData, &cbData);
    if (rc == 0)
        pValue->assign(static_cast<char *>(pData), strnlen(static_cast<char *>(pData), cbData));
    QLIBCBdbFree(pData);
    return rc == 0;
}

// Cuts a line at every ':' in place: the fields as C strings into the
// line's own bytes, without a copy each; their number (at most room + 1
// tells that there were more).
size_t CutFields(std::string *pLine, const char **pFields, size_t room) {
    size_t n = 0;
    char *p = pLine->data();
    for (;;) {
        // Storing stops at room but counting goes on: "a:b:c" with room 2 stores two pointers and
        // returns 3.
        if (n < room) pFields[n] = p;
        ++n;
        char *colon = strchr(p, ':');
        if (colon == nullptr) return n;
        *colon = '\0';
        p = colon + 1;
    }
}

// An age field of a shadow line: atoi, an empty field -1.
int Age(const char *szField) {
    return *szField == '\0' ? -1 : atoi(szField);
}

// Trailing text fails, as in "100x"; "-1" is accepted and becomes 4294967295 in an unsigned.
bool ReadId(const char *szField, unsigned *pId) {
    char *end = nullptr;
    *pId = static_cast<unsigned>(strtoul(szField, &end, 10));
    return *end == '\0' || strcmp(szField, "-1") == 0;
}

}  // namespace

int DRAVUserDBGet(DRAV_USER_DB *pDB, const char *szUpperName, DRAVUSER **ppUser) {
    if (pDB == nullptr || szUpperName == nullptr || ppUser == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string line;
    if (!Read(pDB->pName, szUpperName, &line)) return QLIBC_FAIL(drav::share::kErrNoUser);
    const char *pw[7];
    if (CutFields(&line, pw, 7) != 7) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    if (*pw[0] == '\0') return QLIBC_FAIL(drav::share::kErrEmptyName);
    unsigned uid = 0, gid = 0;
    if (!ReadId(pw[2], &uid) || !ReadId(pw[3], &gid)) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    // Domain and LDAP names return here without a shadow or misc lookup, with no password, expiry
    // -1 and the description undecoded.
    if (UserTypeGet(pw[0]) != DRAV_USER_TYPE_LOCAL)
        return DRAVUserAlloc(ppUser, pw[0], nullptr, uid, gid, pw[4], pw[5], pw[6], -1, 0, nullptr);
    std::string shadowLine;
    // A local user without a shadow line is reported as no user, even though the passwd line was
    // found.
    if (!Read(pDB->pShadow, szUpperName, &shadowLine)) return QLIBC_FAIL(drav::share::kErrNoUser);
    const char *sp[9];
    if (CutFields(&shadowLine, sp, 9) != 9) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    if (*sp[0] == '\0') return QLIBC_FAIL(drav::share::kErrEmptyName);
    int minAge = Age(sp[3]), maxAge = Age(sp[4]), expireDay = Age(sp[7]);
    std::string misc;
    int confValue = 0;
    const char *szConfText = nullptr;
    // The misc line may be missing, leaving 0 and null; "BOB:5:text" gives confValue 5 and
    // szConfText "text".
    if (Read(pDB->pMisc, szUpperName, &misc)) {
        size_t colon = misc.find(':');
        if (colon == std::string::npos) return QLIBC_FAIL(QLIBC_E_BADTEXT);
        confValue = atoi(misc.c_str() + colon + 1);
        size_t second = misc.find(':', colon + 1);
        if (second != std::string::npos) szConfText = misc.c_str() + second + 1;
    }
    std::string desc(strlen(pw[4]) + 1, '\0');
    if (QLIBCStrDecodeColon(pw[4], desc.data(), static_cast<int>(desc.size())) < 0) return -1;
    // The flag compares the two ages: 0 and 99999 pass 0, 7 and 7 pass 1, and two empty fields
    // (both -1) also pass 1.
    if (DRAVUserAlloc(ppUser, pw[0], sp[1], uid, gid, desc.c_str(), pw[5], pw[6], expireDay,
                      minAge >= maxAge ? 1 : 0, szConfText) != 0)
        return -1;
    (*ppUser)->confValue = confValue;
    return 0;
}
