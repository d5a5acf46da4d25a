/*
 * Turns a list of picks into a finished list, either by rewriting the first list's table or by
 * filling a new block. Strings of the other list are copied, while in place the first list's own
 * strings stay where they are and only their offsets move. ApplyInPlace leaves sortMode to its
 * caller.
 */
#include <algorithm>

#include "core/cxx/log.h"
#include "core/list/list_internal.h"

namespace qlibc::szlist {

int ApplyInPlace(QLIBSZLIST **pp, const QLIBSZLIST *pOther, const std::vector<Pick> &picks) {
    int64_t cbStr = 0;
    bool fFirstEmpty = false, fAny = false;
    for (const Pick &pick : picks) {
        if (!pick.fOther) continue;
        size_t len = strlen(Item(pOther, pick.index));
        // Only the first string copied can meet a block without strings, where Store needs the
        // additional byte.
        if (!fAny) fFirstEmpty = len == 0;
        fAny = true;
        cbStr += static_cast<int64_t>(len) + 1;
    }
    int64_t nTable = static_cast<int64_t>(picks.size());
    int64_t cbFixed = std::max<int64_t>(0, kItem * (nTable - (*pp)->nItem));
    // This may free the old block, so pOther must not be the same list.
    if (Reserve(pp, cbFixed, cbStr, fFirstEmpty) < 0) return -1;
    QLIBSZLIST *p = *pp;
    // Picks index the table as it was: if slot 0 receives a new string, the old item 0 must still
    // be readable for slot 1.
    std::vector<uint32_t> old(p->offItem, p->offItem + p->nItem);
    for (size_t k = 0; k < picks.size(); ++k) {
        const Pick &pick = picks[k];
        if (pick.fOther) {
            const char *sz = Item(pOther, pick.index);
            p->offItem[k] = Store(p, sz, strlen(sz));
        } else {
            p->offItem[k] = old[static_cast<size_t>(pick.index)];
        }
    }
    p->nItem = static_cast<int>(nTable);
    Recount(p);
    return 0;
}

QLIBSZLIST *BuildNew(const QLIBSZLIST *pFirst, const QLIBSZLIST *pOther,
                     const std::vector<Pick> &picks, int64_t cbInitial, int mode) {
    QLIBSZLIST *p = QLIBCSzListAlloc(static_cast<int>(std::min<int64_t>(cbInitial, INT32_MAX)));
    if (p == nullptr) return nullptr;
    for (const Pick &pick : picks) {
        if (Append(&p, Item(pick.fOther ? pOther : pFirst, pick.index)) < 0) {
            QLIBCSzListFree(p);
            return nullptr;
        }
    }
    // Append ignores order, so the picks must already be in the order this mode promises.
    p->sortMode = mode;
    return p;
}

}  // namespace qlibc::szlist
