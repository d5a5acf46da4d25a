#include "core/file/file_internal.h"
#include "core/info/info_internal.h"

int QLIBCINFOGetKeyValueFromTmp(const char *szKey, char *szValue, int cbValue) {
    if (szKey == nullptr || szValue == nullptr || cbValue <= 0) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    std::string path;
    if (!qlibc::info::TmpCopyPath(szKey, &path)) return -1;
    qlibc::file::FilePtr fp(fopen(path.c_str(), "re"));
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    // The first line as it stands, at most cbValue - 1 bytes; an empty copy leaves
    // the buffer untouched.
    (void)fgets(szValue, cbValue, fp.get());
    return 0;
}
