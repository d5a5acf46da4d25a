#include <cstdlib>
#include <cstring>

#include "core/cxx/owners.h"
#include "share/user/user_db_build.h"

namespace {

using drav::user::Fields;

// A record's value as text (a stored line may lack its terminator).
bool Read(QLIBBDB *db, const std::string &key, std::string *pValue) {
    void *pData = nullptr;
    int cbData = 0;
    int rc = QLIBCBdbGet(db, key.c_str(), static_cast<int>(key.size()) + 1, &pData, &cbData);
    if (rc == 0)
        pValue->assign(static_cast<char *>(pData), strnlen(static_cast<char *>(pData), cbData));
    QLIBCBdbFree(pData);
    return rc == 0;
}

// An age field of a shadow line: atoi, an empty field -1.
int Age(const std::string &field) {
    return field.empty() ? -1 : atoi(field.c_str());
}

}  // namespace

int DRAVUserDBGet(DRAV_USER_DB *pDB, const char *szUpperName, DRAVUSER **ppUser) {
    if (pDB == nullptr || szUpperName == nullptr || ppUser == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string line;
    if (!Read(pDB->pName, szUpperName, &line)) return QLIBC_FAIL(0x1D00);
    std::vector<std::string> pw = Fields(line, ':');
    if (pw.size() != 7) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    if (pw[0].empty()) return QLIBC_FAIL(0x1A00);
    unsigned uid = 0, gid = 0;
    char *end = nullptr;
    uid = static_cast<unsigned>(strtoul(pw[2].c_str(), &end, 10));
    if (*end != '\0' && pw[2] != "-1") return QLIBC_FAIL(QLIBC_E_BADTEXT);
    gid = static_cast<unsigned>(strtoul(pw[3].c_str(), &end, 10));
    if (*end != '\0' && pw[3] != "-1") return QLIBC_FAIL(QLIBC_E_BADTEXT);
    if (UserTypeGet(pw[0].c_str()) != DRAV_USER_TYPE_LOCAL)
        return DRAVUserAlloc(ppUser, pw[0].c_str(), nullptr, uid, gid, pw[4].c_str(), pw[5].c_str(),
                             pw[6].c_str(), -1, 0, nullptr);
    std::string shadowLine;
    if (!Read(pDB->pShadow, szUpperName, &shadowLine)) return QLIBC_FAIL(0x1D00);
    std::vector<std::string> sp = Fields(shadowLine, ':');
    if (sp.size() != 9) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    if (sp[0].empty()) return QLIBC_FAIL(0x1A00);
    int minAge = Age(sp[3]), maxAge = Age(sp[4]), expireDay = Age(sp[7]);
    std::string misc;
    int confValue = 0;
    const char *szConfText = nullptr;
    std::string confText;
    if (Read(pDB->pMisc, szUpperName, &misc)) {
        size_t colon = misc.find(':');
        if (colon == std::string::npos) return QLIBC_FAIL(QLIBC_E_BADTEXT);
        confValue = atoi(misc.c_str() + colon + 1);
        size_t second = misc.find(':', colon + 1);
        if (second != std::string::npos) {
            confText = misc.substr(second + 1);
            szConfText = confText.c_str();
        }
    }
    std::string desc(pw[4].size() + 1, '\0');
    if (QLIBCStrDecodeColon(pw[4].c_str(), desc.data(), static_cast<int>(desc.size())) < 0)
        return -1;
    if (DRAVUserAlloc(ppUser, pw[0].c_str(), sp[1].c_str(), uid, gid, desc.c_str(), pw[5].c_str(),
                      pw[6].c_str(), expireDay, minAge >= maxAge ? 1 : 0, szConfText) != 0)
        return -1;
    (*ppUser)->confValue = confValue;
    return 0;
}
