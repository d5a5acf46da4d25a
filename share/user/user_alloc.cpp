/*
 * Packs a user record and its six strings into one block, with the header first and the strings
 * behind it. The size is summed, the block passed in is reused or reallocated, and then the
 * strings are copied and the pointers set.
 */
#include <cstring>

#include "share/user/user_internal.h"

namespace {

constexpr int kHeader = static_cast<int>(sizeof(DRAVUSER));

// The address just past the block's end counts as inside too.
bool Inside(const void *p, const DRAVUSER *pBlock) {
    const char *base = reinterpret_cast<const char *>(pBlock);
    const char *q = static_cast<const char *>(p);
    return p != nullptr && q >= base && q <= base + pBlock->cbAlloc;
}

}  // namespace

int DRAVUserAlloc(DRAVUSER **ppUser, const char *szName, const char *szPasswd, unsigned uid,
                  unsigned gid, const char *szDesc, const char *szHome, const char *szShell,
                  int expireDay, int cantChangePasswd, const char *szConfText) {
    if (ppUser == nullptr || szName == nullptr || *szName == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *strings[] = {szName, szPasswd, szDesc, szHome, szShell, szConfText};
    DRAVUSER *pOld = *ppUser;
    // Reallocation may move the block and the copying overwrites it, so a source string that lies
    // in the old block is refused.
    if (pOld != nullptr && pOld->cbAlloc != 0)
        for (const char *s : strings)
            if (Inside(s, pOld)) return QLIBC_FAIL(QLIBC_E_PARAM);
    // With only the name "bob" and the home "/home/bob" given, this comes to kHeader + 4 + 10
    // bytes.
    int cbNeed = kHeader;
    for (const char *s : strings)
        if (s != nullptr) cbNeed += static_cast<int>(strlen(s)) + 1;
    int cbAlloc = pOld != nullptr ? pOld->cbAlloc : 0;
    void *block = pOld;
    if (QLIBCCheckAndRealloc(&block, &cbAlloc, cbNeed) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCCheckAndRealloc failed. draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    auto *pUser = static_cast<DRAVUSER *>(block);
    *ppUser = pUser;
    char *at = reinterpret_cast<char *>(pUser) + kHeader;
    // The name is required, so at least one string is copied and this byte ends up as its NUL.
    char *last = reinterpret_cast<char *>(pUser) + cbNeed - 1;
    char *ptrs[6];
    for (int i = 0; i < 6; ++i) {
        if (strings[i] == nullptr) {
            ptrs[i] = nullptr;
            continue;
        }
        size_t n = strlen(strings[i]) + 1;
        memcpy(at, strings[i], n);
        ptrs[i] = at;
        at += n;
    }
    // A string not given points at the last terminator of the block: "".
    for (char *&p : ptrs)
        if (p == nullptr) p = last;
    pUser->szName = ptrs[0];
    pUser->szPasswd = ptrs[1];
    pUser->uid = uid;
    pUser->gid = gid;
    pUser->szDesc = ptrs[2];
    pUser->szHome = ptrs[3];
    pUser->szShell = ptrs[4];
    pUser->expireDay = expireDay;
    pUser->cantChangePasswd = cantChangePasswd;
    pUser->szConfText = ptrs[5];
    pUser->type = UserTypeGet(szName);
    pUser->confValue = 0;
    // The next call reads this size back for its overlap test and its reallocation.
    pUser->cbAlloc = cbAlloc;
    return 0;
}
