/*
 * Replaces each character that FAT forbids in the last component of an absolute path with '-', so
 * "/a/b:c" becomes "/a/b-c"; the directory part is kept.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/paths.h"
#include "share/ea/ea_internal.h"

bool drav::ea::IsFatReserved(char c) {
    // strchr also finds the terminating NUL, so '\0' has to be excluded first.
    return c != '\0' && strchr("\n\r\"*/:<>?\\|", c) != nullptr;
}

int CopyStrReplaceFATReservedChar(const char *szPath, char *szOut, int cbOut) {
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string path = drav::ea::WithoutSlash(szPath);
    if (szPath[0] != '/' || path.empty()) return QLIBC_FAIL(QLIBC_E_PARAM);
    const qlibc::PathCut cut = qlibc::CutLast(path);
    const std::string dir(cut.parent);
    std::string name(cut.name);
    for (char &c : name)
        if (drav::ea::IsFatReserved(c)) c = '-';
    snprintf(szOut, static_cast<size_t>(cbOut), "%s/%s", dir.c_str(), name.c_str());
    return 0;
}
