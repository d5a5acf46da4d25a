/*
 * Tells whether a path lies in a named folder directly under a user's home, ignoring the folder's
 * case. The home service finds the home, whose resolved length is then used to skip that part of
 * the path, so the path must come in resolved form.
 */
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "drav/share_services.h"
#include "share/index/index_internal.h"

int IndexPathInPersonalFolder(const char *szPath, const char *szFolder, char *szOut, int cbOut) {
    if (szPath == nullptr || szFolder == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    DRAV_SERVICE_HOME_CHECK_RESULT *pResult = nullptr;
    const int inHome = drav::services::ForShares().serviceHomePathCheck(szPath, 1, 1, &pResult);
    if (inHome != 1 || pResult == nullptr) {
        drav::services::ForShares().serviceHomeCheckResultFree(pResult);
        return 0;
    }
    // The user name is filled in even when the folder test below answers 0.
    if (szOut != nullptr && cbOut > 0)
        (void)qlibc::CopyCut(szOut, static_cast<size_t>(cbOut), pResult->userName);
    // Copied, because the result that holds it is freed next.
    std::string home = pResult->homePath;
    drav::services::ForShares().serviceHomeCheckResultFree(pResult);
    char resolved[PATH_MAX];
    if (realpath(home.c_str(), resolved) != nullptr) home = resolved;
    const size_t skip = home.size() + 1, cbFolder = strlen(szFolder);
    if (strlen(szPath) < skip) return 0;
    const char *rest = szPath + skip;
    if (strncasecmp(rest, szFolder, cbFolder) != 0) return 0;
    // With home "/volume1/homes/ann" 19 characters are skipped: "photo/a.jpg" matches "photo",
    // "photos/a.jpg" does not.
    return rest[cbFolder] == '/' || rest[cbFolder] == '\0' ? 1 : 0;
}
