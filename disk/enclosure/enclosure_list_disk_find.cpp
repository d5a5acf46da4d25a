/*
 * Finds the first enclosure in a list whose disk or cache numbers contain the given number. The
 * record handed back still belongs to the list, so it is usable only while the list lives, and
 * *ppInfo is left untouched when nothing matches.
 */
#include "disk/enclosure/enclosure_internal.h"

namespace {

bool Holds(const int *pNumbers, int count, int diskNum) {
    // A null array counts as empty, whatever count says.
    for (int i = 0; pNumbers != nullptr && i < count; i++)
        if (pNumbers[i] == diskNum) return true;
    return false;
}

}  // namespace

int EnclosureListDiskFind(ENCLOSURE_LIST *pList, ENCLOSURE_INFO **ppInfo, int diskNum) {
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList") ||
        !QLIBC_CHECK_ARG(ppInfo != nullptr, "((void *)0) != ppInfo") ||
        !QLIBC_CHECK_ARG(diskNum != 0, "0 != diskId"))
        return -1;
    for (ENCLOSURE_LIST *node = pList; node != nullptr; node = node->next) {
        ENCLOSURE_INFO *info = node->info;
        if (info == nullptr) continue;
        if (Holds(info->pDisks, info->diskCount, diskNum) ||
            Holds(info->pCaches, info->cacheCount, diskNum)) {
            *ppInfo = info;
            return 0;
        }
    }
    return -1;
}
