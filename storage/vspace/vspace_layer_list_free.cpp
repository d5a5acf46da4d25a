/*
 * Frees a list of layer entries with their keys and values, and clears the caller's pointer so
 * that a second call finds nothing.
 */
#include <cstdlib>

#include "storage/vspace/vspace_internal.h"

void DRAVVirtualSpaceLayerListFree(VSPACE_LAYER_ENTRY **ppList) {
    if (ppList == nullptr) return;
    for (VSPACE_LAYER_ENTRY *p = *ppList; p != nullptr;) {
        // The link is read before free(p) takes it away.
        VSPACE_LAYER_ENTRY *next = p->pNext;
        free(p->szKey);
        free(p->szValue);
        free(p);
        p = next;
    }
    *ppList = nullptr;
}
