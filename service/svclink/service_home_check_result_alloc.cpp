/*
 * Builds and frees the result of the home path check. The record and its two strings share one
 * block, so a single free releases all of it and the string pointers must not be freed on their
 * own.
 */
#include <cstdlib>
#include <cstring>

#include "service/svclink/svclink_internal.h"

int DRAVServiceHomeCheckResultAlloc(DRAV_SERVICE_HOME_CHECK_RESULT **ppResult,
                                    QLIBSZHASH *pszConf) {
    if (ppResult == nullptr || pszConf == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *szUser = QLIBCSzHashGetValue(pszConf, "user name");
    const char *szHome = QLIBCSzHashGetValue(pszConf, "home path");
    if (szUser == nullptr || szHome == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const size_t cbUser = strlen(szUser) + 1, cbHome = strlen(szHome) + 1;
    const size_t cbNeed = sizeof(DRAV_SERVICE_HOME_CHECK_RESULT) + cbUser + cbHome;
    if (cbNeed > 0x7FFFFFFF) return QLIBC_FAIL(QLIBC_E_PARAM);
    // *ppResult must be null or an earlier result, because its totalSize is taken as the size of
    // the block to reuse.
    int cbAlloc = *ppResult != nullptr ? (*ppResult)->totalSize : 0;
    void *pBlock = *ppResult;
    if (QLIBCCheckAndRealloc(&pBlock, &cbAlloc, static_cast<int>(cbNeed)) < 0) {
        *ppResult = static_cast<DRAV_SERVICE_HOME_CHECK_RESULT *>(pBlock);
        QLIBC_LOG(LOG_ERR, "QLIBCCheckAndRealloc() failed! " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    auto *p = static_cast<DRAV_SERVICE_HOME_CHECK_RESULT *>(pBlock);
    *ppResult = p;
    *p = {};
    p->totalSize = static_cast<int>(cbNeed);
    // The strings follow the record directly: for "bob" cbUser is 4 with the terminator, so
    // homePath starts 4 bytes after userName.
    p->userName = reinterpret_cast<char *>(p + 1);
    p->homePath = p->userName + cbUser;
    memcpy(p->userName, szUser, cbUser);
    memcpy(p->homePath, szHome, cbHome);
    return 0;
}

void DRAVServiceHomeCheckResultFree(DRAV_SERVICE_HOME_CHECK_RESULT *p) {
    free(p);
}
