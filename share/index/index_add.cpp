#include "share/index/index_internal.h"

int DRAVIndexPathAdd(const char *szPath, const char *szSecondPath, int mode) {
    return IndexIndexAddEx(szPath, szSecondPath, mode, nullptr, 0);
}

// A removal without a second path is the whole tree's.
int DRAVIndexAdd(const char *szPath, int mode) {
    return IndexIndexAddEx(szPath, nullptr, mode == 2 ? 7 : mode, nullptr, 0);
}
