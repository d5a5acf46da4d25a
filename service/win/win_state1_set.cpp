#include <cstring>
#include <string_view>

#include "service/win/win_internal.h"

namespace {

// A value that is a leading part of "start" or "success" counts as that word.
bool IsStartOrSuccess(const char *szValue) {
    return std::string_view("start").starts_with(szValue) ||
           std::string_view("success").starts_with(szValue);
}

}  // namespace

int DRAVWinState1Set(const char *szKey, const char *szValue) {
    if (!QLIBC_CHECK_ARG(nullptr != szKey, "((void *)0) != szKey") ||
        !QLIBC_CHECK_ARG(nullptr != szValue, "NULL != szValue"))
        return -1;
    using drav::win::kStateFile;
    if (QLIBCFileSetKeyValue(kStateFile, szKey, szValue, nullptr) < 0) return -1;
    char szError[1024] = {};
    if (QLIBCFileGetKeyValue(kStateFile, "winstate_error", szError, sizeof(szError), 0) < 0)
        return -1;
    // The first failure stays on record until another program resets it.
    if (!IsStartOrSuccess(szError)) return 0;
    if (QLIBCFileSetKeyValue(kStateFile, "winstate_func", szKey, nullptr) < 0 ||
        QLIBCFileSetKeyValue(kStateFile, "winstate_error", szValue, nullptr) < 0)
        return -1;
    return 0;
}
