/*
 * Cleans a comma-separated list of names by splitting it and passing the pieces to
 * UserValidListBuild. The caller supplies the open databases; pGroupDB may be null as long as no
 * group name needs checking.
 */
#include <string>
#include <vector>

#include "core/cxx/text.h"
#include "share/validuser/valid_user_internal.h"

int drav::validuser::ValidListOf(const std::vector<std::string> &names, char **ppOut, int *pcbOut,
                                 const Against &against) {
    std::vector<const char *> items;
    // The pointers borrow from names, which stays unchanged during the call; the null added after
    // them ends the array.
    for (const std::string &n : names) items.push_back(n.c_str());
    items.push_back(nullptr);
    return UserValidListBuild(items.data(), ppOut, pcbOut, against);
}

int DRAVUserGetValidUserList2(const char *szList, char **ppOut, int *pcbOut,
                              DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB) {
    if (szList == nullptr || ppOut == nullptr || pcbOut == nullptr || pUserDB == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const std::vector<std::string_view> names = qlibc::Split(szList, ',');
    // The views from Split have no terminators of their own, so they are copied into strings
    // first.
    return drav::validuser::ValidListOf({names.begin(), names.end()}, ppOut, pcbOut,
                                        drav::validuser::AgainstOf(pGroupDB, pUserDB));
}
