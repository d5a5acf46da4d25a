/*
 * Checks that a list is one run of serialized blocks, where each link is null or leads to the
 * address right behind its own block. Links can therefore only go forward, so the walk cannot
 * circle.
 */
#include "disk/enclosure/enclosure_internal.h"

int EnclosureSerializedListIsValid(const ENCLOSURE_LIST *pSerialized) {
    using namespace drav::enclosure;
    if (pSerialized == nullptr) return 0;
    for (const ENCLOSURE_LIST *node = pSerialized; node != nullptr; node = node->next) {
        NativeLayout l;
        if (!NativeBlockIsLaidOut(node, &l)) return 0;
        if (node->next != nullptr && reinterpret_cast<const char *>(node->next) !=
                                         reinterpret_cast<const char *>(node) + NativeBlockSize(l))
            return 0;
    }
    return 1;
}
