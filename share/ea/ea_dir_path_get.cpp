/*
 * Builds the path of the "@eaDir" beside a file, or of the entry inside it for the directory form,
 * as a string only.
 */
#include <cerrno>

#include "share/ea/ea_internal.h"

int DRAVEADirPathGet(int type, const char *szPath, char *szOut, int cbOut) {
    if (szPath == nullptr || szOut == nullptr || *szPath == '\0') {
        errno = ENOENT;
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const std::string path = drav::ea::WithoutSlash(szPath);
    // Room for the longest form, the directory's, whatever the type.
    if (path.size() + 7 + 1 > static_cast<size_t>(cbOut) || path.size() + 7 > 4095) {
        errno = ENAMETOOLONG;
        return QLIBC_FAIL(DRAV_E_EA_NAMELEN);
    }
    // The 7 above is the length of "@eaDir/": "/a/b" gives "/a/@eaDir", or "/a/@eaDir/b" (4 + 7 =
    // 11) for the directory form.
    std::string result(drav::ea::DirPart(path));
    result += "@eaDir";
    if (type == DRAV_EA_PATH_DIR) {
        result += '/';
        result += drav::ea::LastPart(path);
    }
    return drav::ea::Give(result, szOut, cbOut);
}
