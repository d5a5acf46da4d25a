#include <string>
#include <vector>

#include "share/user/user_db_build.h"
#include "share/validuser/valid_user_internal.h"

int DRAVUserGetValidUserList2(const char *szList, char **ppOut, int *pcbOut,
                              DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB) {
    if (szList == nullptr || ppOut == nullptr || pcbOut == nullptr || pUserDB == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::vector<std::string> names = drav::user::Fields(szList, ',');
    std::vector<const char *> items;
    for (const std::string &n : names) items.push_back(n.c_str());
    items.push_back(nullptr);
    return drav::validuser::UserValidListBuild(items.data(), ppOut, pcbOut, pGroupDB, pUserDB);
}
