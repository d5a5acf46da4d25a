/*
 * Packs a linked enclosure list into one caller-supplied buffer as consecutive blocks, each with a
 * node, its record and its id. The links between blocks are addresses inside the buffer, so the
 * buffer must be aligned for the node type. The return value is the length used, or a failure that
 * may leave blocks already written.
 */
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

int EnclosureListSerialize(const ENCLOSURE_LIST *pList, void *pBuf, int cbBuf) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList") ||
        !QLIBC_CHECK_ARG(pBuf != nullptr, "((void *)0) != pBuf") ||
        !QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf") ||
        !QLIBC_CHECK_ARG(reinterpret_cast<uintptr_t>(pBuf) % alignof(ENCLOSURE_LIST) == 0,
                         "aligned pBuf"))
        return -1;
    memset(pBuf, 0, static_cast<size_t>(cbBuf));
    // A buffer no larger than one node has no room for the record behind it.
    if (static_cast<size_t>(cbBuf) <= sizeof(ENCLOSURE_LIST)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    size_t used = 0;
    ENCLOSURE_LIST *prev = nullptr;
    for (const ENCLOSURE_LIST *node = pList; node != nullptr; node = node->next) {
        if (node->info == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
        int id = 0;
        if (DRAVEnclosureIdGet(node->info, &id) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get enclosure id, it may not be assigned yet %llx",
                      static_cast<unsigned long long>(node->info->ullSasAddr));
            // The list is still written, with 0 as this enclosure's id.
            id = 0;
        }
        if (!NativeBlockAppend(node->info, node->notReady, id, static_cast<char *>(pBuf),
                               static_cast<size_t>(cbBuf), &used, prev, &prev))
            return -1;
    }
    // The length ends with the last block's id, without its padding.
    NativeLayout last;
    (void)NativeBlockIsLaidOut(prev, &last);
    // prev is now the last block: if it starts at 600 and its end is 500, the length is 1100.
    return static_cast<int>(reinterpret_cast<char *>(prev) - static_cast<char *>(pBuf) + last.end);
}
