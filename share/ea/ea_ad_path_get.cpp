/*
 * Builds an entry's AppleDouble path by putting "._" before the last component, so
 * "/volume1/a/b.txt" gives "/volume1/a/._b.txt". A name over 253 bytes is refused and szOut left
 * untouched.
 */
#include "core/cxx/fixed.h"
#include "share/ea/ea_internal.h"

int DRAVEAADPathGet(const char *szPath, char *szOut, int cbOut) {
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    const std::string path = drav::ea::WithoutSlash(szPath);
    std::string_view name = drav::ea::LastPart(path);
    // "._" and the name must fit a file name of 255 bytes.
    if (name.size() > 253) return QLIBC_FAIL(DRAV_E_EA_NAMELEN);
    std::string result(drav::ea::DirPart(path));
    result += "._";
    result += name;
    qlibc::CopyCut(szOut, static_cast<size_t>(cbOut), result);
    return 0;
}
