#include "core/cxx/log.h"
#include "core/list/list_internal.h"

int QLIBCSzListSet(QLIBSZLIST **ppList, int index, const char *sz) {
    using namespace qlibc::szlist;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    if (!QLIBC_CHECK_ARG(*ppList != nullptr, "((void *)0) != *ppList")) return -1;
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(index >= 0 && index < (*ppList)->nItem,
                         "0 <= index && index < pList->nItem"))
        return -1;
    QLIBSZLIST *p = *ppList;
    StableString str(p, sz);
    if (str.Get() == nullptr) return -1;
    sz = str.Get();
    size_t len = strlen(sz);
    // A filler owns no bytes (its string is the shared empty byte), so it always gets a copy.
    if (!IsFiller(p, index) && len <= strlen(Item(p, index))) {
        memmove(At(p, p->offItem[index]), sz, len + 1);
    } else {
        if (Reserve(ppList, 0, static_cast<int64_t>(len) + 1, len == 0) < 0) return -1;
        p = *ppList;
        p->offItem[index] = Store(p, sz, len);
        Recount(p);
    }
    if (!IsKept(p->sortMode)) return index;
    // Only this item can be out of order: move it to its place instead of sorting again.
    uint32_t off = p->offItem[index];
    memmove(&p->offItem[index], &p->offItem[index + 1],
            static_cast<size_t>(p->nItem - index - 1) * kItem);
    --p->nItem;
    bool fFound = false;
    int pos = Bisect(p, sz, p->sortMode, &fFound);
    memmove(&p->offItem[pos + 1], &p->offItem[pos], static_cast<size_t>(p->nItem - pos) * kItem);
    p->offItem[pos] = off;
    ++p->nItem;
    int found = Bisect(p, sz, p->sortMode, &fFound);
    return fFound ? found : pos;
}
