#include "core/cxx/log.h"
#include "core/list/list_internal.h"

const char *QLIBCSzListRemove(QLIBSZLIST *pList, int index) {
    using namespace qlibc::szlist;
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return nullptr;
    if (!QLIBC_CHECK_ARG(index >= 0 && index < pList->nItem, "0 <= index && index < pList->nItem"))
        return nullptr;
    // Only the item goes; its string stays as dead space until the block is re-packed.
    const char *sz = Item(pList, index);
    memmove(&pList->offItem[index], &pList->offItem[index + 1],
            static_cast<size_t>(pList->nItem - index - 1) * kItem);
    --pList->nItem;
    Recount(pList);
    return sz;
}
