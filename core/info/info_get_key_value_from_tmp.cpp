#include "core/cxx/file.h"
#include "core/info/info_internal.h"

int QLIBCINFOGetKeyValueFromTmp(const char *szKey, char *szValue, int cbValue) {
    if (szKey == nullptr || szValue == nullptr || cbValue <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string path;
    if (!qlibc::info::TmpCopyPath(szKey, &path)) return -1;
    qlibc::FilePtr fp(fopen(path.c_str(), "re"));
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    // The first line as it stands, at most cbValue - 1 bytes; an empty copy leaves
    // the buffer untouched.
    (void)fgets(szValue, cbValue, fp.get());
    return 0;
}
