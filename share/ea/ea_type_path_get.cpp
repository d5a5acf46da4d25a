#include "share/ea/ea_internal.h"

int DRAVEATypePathGet(int type, const char *szPath, const char *szStream, char *szOut, int cbOut,
                      unsigned kind) {
    if (szPath == nullptr || szStream == nullptr || kind > 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (kind == 0) return DRAVEAPathGet(type, szPath, szStream, szOut, cbOut);
    // The AppleDouble name of a path relative to the working directory.
    if (type == 0 || szOut == nullptr || cbOut <= 0 || *szPath == '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    return drav::ea::Give("._" + drav::ea::WithoutSlash(szPath), szOut, cbOut);
}
