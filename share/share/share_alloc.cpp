#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/cxx/names.h"
#include "share/share/share_internal.h"

namespace {

constexpr int kHeader = static_cast<int>(sizeof(DRAVSHARE));

}  // namespace

DRAVSHARE *DRAVShareAlloc(const DRAVSHARE *pTemplate) {
    // What a caller sets never holds a control byte.
    if (pTemplate != nullptr && drav::share::HasControlField(*pTemplate, false))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    return drav::share::AllocAsRead(pTemplate);
}

DRAVSHARE *drav::share::AllocAsRead(const DRAVSHARE *pTemplate) {
    if (pTemplate == nullptr || pTemplate->szName == nullptr || pTemplate->szPath == nullptr)
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    if (pTemplate->fType < 0 || pTemplate->fBrowseable < 0 || pTemplate->ftpPrivilege < 0)
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    // In field order: the name is packed last, at the block's end.
    const char *strings[] = {pTemplate->szName,      pTemplate->szComment,
                             pTemplate->szPath,      pTemplate->szNoAccessList,
                             pTemplate->szWriteList, pTemplate->szReadList};
    // Each string's length and whether it holds a line feed
    // (HasControlField), in one pass over it.
    size_t lengths[6];
    for (int i = 0; i < 6; ++i) {
        const char *stop = strings[i] != nullptr ? strchrnul(strings[i], '\n') : nullptr;
        if (stop != nullptr && *stop != '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
        lengths[i] = stop != nullptr ? static_cast<size_t>(stop - strings[i]) : 0;
    }
    if (!BlQLIBIsShareName(pTemplate->szName)) return QLIBC_FAIL_AS(DRAV_E_SHARE_NAME, nullptr);
    // A "." or ".." component names another directory than the path reads.
    // Every component of an absolute path follows a '/': one without "/."
    // has neither, told without the split (a build checks every share).
    const std::string_view path(pTemplate->szPath, lengths[2]);
    if (path.empty() || path.front() != '/' ||
        (path.find("/.") != std::string_view::npos &&
         !qlibc::names::PartsArePlain(path, {.empty = true})))
        return QLIBC_FAIL_AS(DRAV_E_SHARE_PATH, nullptr);
    int cbBlock = kHeader;
    for (size_t n : lengths)
        if (n > 0) cbBlock += static_cast<int>(n) + 1;
    auto *pShare = static_cast<DRAVSHARE *>(calloc(1, static_cast<size_t>(cbBlock)));
    if (pShare == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    char *const last = reinterpret_cast<char *>(pShare) + cbBlock - 1;
    char *end = last + 1;
    char *ptrs[6];
    for (int i = 0; i < 6; ++i) {
        if (lengths[i] == 0) {
            ptrs[i] = last;
            continue;
        }
        const size_t n = lengths[i] + 1;
        end -= n;
        memcpy(end, strings[i], n);
        ptrs[i] = end;
    }
    pShare->szName = ptrs[0];
    pShare->szComment = ptrs[1];
    pShare->szPath = ptrs[2];
    pShare->szNoAccessList = ptrs[3];
    pShare->szWriteList = ptrs[4];
    pShare->szReadList = ptrs[5];
    pShare->fType = pTemplate->fType;
    pShare->fBrowseable = pTemplate->fBrowseable;
    pShare->ftpPrivilege = pTemplate->ftpPrivilege;
    pShare->status = pTemplate->status;
    pShare->cbAlloc = cbBlock;
    pShare->cbPacked = cbBlock;
    pShare->lenEncKey = pTemplate->lenEncKey;
    return pShare;
}
