#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/cxx/dirs.h"
#include "storage/vspace/vspace_internal.h"

namespace {

// The open flags of an fopen mode: "r", "w" or "a", then "+", "b", "x" or "e"
// in any order. False for another mode.
bool FlagsOf(std::string_view mode, int *pFlags) {
    if (mode.empty()) return false;
    const bool update = mode.find('+') != std::string_view::npos;
    switch (mode[0]) {
        case 'r':
            *pFlags = update ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            *pFlags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            *pFlags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return false;
    }
    for (char c : mode.substr(1)) {
        if (c == 'x')
            *pFlags |= O_EXCL;
        else if (c != '+' && c != 'b' && c != 'e')
            return false;
    }
    return true;
}

}  // namespace

FILE *DRAVVirtualSpaceLayerOpen(FILE **ppLock, const char *szMode) {
    using namespace drav::vspace;
    int flags = 0;
    if (ppLock == nullptr || szMode == nullptr || !FlagsOf(szMode, &flags))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    if (DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, ppLock) != 0) return nullptr;
    // The file lies in /tmp, where anyone may plant a name first: it is read
    // only as root's own file, and one that is made or emptied takes the place
    // of whatever was there.
    qlibc::Fd fd(qlibc::dirs::OpenRootFile(kStatusFile, flags, {.mode = 0644}));
    FILE *fp = fd.Ok() ? fdopen(fd.Get(), szMode) : nullptr;
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        DRAVVirtualSpaceLayerUnlock(ppLock);
        return nullptr;
    }
    (void)fd.Release();  // the stream's now
    return fp;
}
