/*
 * Answers 0 from the first character where it can, and asks DRAVEAIsHiddenDir otherwise.
 */
#include "share/ea/ea_internal.h"

int EAIsHiddenName(const char *szName) {
    if (szName == nullptr) return -1;
    if (szName[0] != '@' && szName[0] != '.') return 0;
    return DRAVEAIsHiddenDir(szName);
}
