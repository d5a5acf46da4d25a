#include <cstdio>
#include <string>

#include "storage/vspace/vspace_internal.h"

FILE *DRAVVirtualSpaceLayerOpen(FILE **ppLock, const char *szMode) {
    using namespace drav::vspace;
    if (ppLock == nullptr || szMode == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    if (DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, ppLock) != 0) return nullptr;
    std::string mode = std::string(szMode) + "e";
    FILE *fp = fopen(kStatusFile, mode.c_str());
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        DRAVVirtualSpaceLayerUnlock(ppLock);
    }
    return fp;
}
