/*
 * Allocates one zeroed list node, so that its links start out null; the caller owns it.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureListInit(ENCLOSURE_LIST **ppNode) {
    if (!QLIBC_CHECK_ARG(ppNode != nullptr, "((void *)0) != ppNode")) return -1;
    auto *node = static_cast<ENCLOSURE_LIST *>(calloc(1, sizeof(ENCLOSURE_LIST)));
    if (node == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    *ppNode = node;
    return 0;
}
