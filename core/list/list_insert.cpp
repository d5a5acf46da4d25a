/*
 * Inserts a copy of a string and returns the index it got. In a sorted list the order decides the
 * place and the given index is ignored; duplicates are accepted. Otherwise an index past the end
 * is reached by adding fillers.
 */
#include "core/cxx/log.h"
#include "core/list/list_internal.h"

int QLIBCSzListInsert(QLIBSZLIST **ppList, int index, const char *sz) {
    using namespace qlibc::szlist;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    if (!QLIBC_CHECK_ARG(*ppList != nullptr, "((void *)0) != *ppList")) return -1;
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(index >= 0, "0 <= index")) return -1;
    QLIBSZLIST *p = *ppList;
    StableString str(p, sz);
    if (str.Get() == nullptr) return -1;
    sz = str.Get();
    int pos = index;
    if (IsKept(p->sortMode)) {
        bool fFound = false;
        pos = Bisect(p, sz, p->sortMode, &fFound);
    }
    // Index 5 in a list of 3 needs 2 fillers, so 12 table bytes are reserved and nItem becomes 6.
    int64_t nFill = pos > p->nItem ? int64_t{pos} - p->nItem : 0;
    size_t len = strlen(sz);
    if (Reserve(ppList, kItem * (1 + nFill), static_cast<int64_t>(len) + 1, len == 0) < 0)
        return -1;
    // Reserve may have replaced the block, so the old pointer is dead.
    p = *ppList;
    uint32_t off = Store(p, sz, len);
    if (pos < p->nItem) {
        memmove(&p->offItem[pos + 1], &p->offItem[pos],
                static_cast<size_t>(p->nItem - pos) * kItem);
        ++p->nItem;
    } else {
        for (int i = p->nItem; i < pos; ++i) p->offItem[i] = p->offEmpty;
        p->nItem = pos + 1;
    }
    p->offItem[pos] = off;
    Recount(p);
    return pos;
}
