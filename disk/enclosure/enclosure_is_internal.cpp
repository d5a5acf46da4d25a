/*
 * Returns a record's isHead flag, or -1 for null.
 */
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureIsInternal(const ENCLOSURE_INFO *pInfo) {
    if (!QLIBC_CHECK_ARG(pInfo != nullptr, "((void *)0) != pInfo")) return -1;
    return pInfo->isHead;
}
