#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cxx/log.h"
#include "core/list/list_internal.h"

namespace {

using namespace qlibc::szlist;

// Builds the intersection as picks: in place the first list's items that stay,
// for a new list the items it receives.
std::vector<Pick> Intersection(const QLIBSZLIST *p, const QLIBSZLIST *pOther, bool fNew) {
    std::vector<Pick> out;
    int mode1 = p->sortMode, mode2 = pOther->sortMode;
    if (IsKept(mode1) && mode1 == mode2) {
        int i = 0, j = 0;
        while (i < p->nItem && j < pOther->nItem) {
            if (IsFiller(p, i)) {
                ++i;
                continue;
            }
            if (IsFiller(pOther, j)) {
                ++j;
                continue;
            }
            int c = Compare(mode1, Item(p, i), Item(pOther, j));
            if (c == 0) out.push_back(fNew ? Pick{true, j} : Pick{false, i});
            if (c <= 0)
                ++i;  // equal, smaller or not comparable: the first list moves on
            else
                ++j;
        }
        return out;
    }
    if (IsKept(mode2)) {
        for (int i = 0; i < p->nItem; ++i) {
            if (IsFiller(p, i)) continue;
            bool fFound = false;
            (void)Bisect(pOther, Item(p, i), mode2, &fFound);
            if (fFound) out.push_back({false, i});
        }
        return out;
    }
    // The other list unsorted: byte for byte, an item the other holds twice is received twice.
    std::unordered_map<std::string_view, int> count;
    for (int j = 0; j < pOther->nItem; ++j)
        if (!IsFiller(pOther, j)) ++count[Item(pOther, j)];
    for (int i = 0; i < p->nItem; ++i) {
        if (IsFiller(p, i)) continue;
        auto it = count.find(Item(p, i));
        if (it == count.end()) continue;
        for (int k = fNew ? it->second : 1; k > 0; --k) out.push_back({false, i});
    }
    return out;
}

}  // namespace

// The list itself, not its address: an intersection only removes items, so the
// block never moves.
QLIBSZLIST *QLIBCSzListAnd(QLIBSZLIST *pList, const QLIBSZLIST *pOther, int flags) {
    if (!QLIBC_SZLIST_SET_OP_ARGS_OK(pList, pOther)) return nullptr;
    bool fNew = (flags & QLIBC_SZLIST_NEW) != 0;
    try {
        std::vector<Pick> picks = Intersection(pList, pOther, fNew);
        if (fNew) return BuildNew(pList, pOther, picks, UsedBytes(pList), pList->sortMode);
        // Picks of the list's own items only, never more than it holds: no growth.
        QLIBSZLIST *p = pList;
        if (ApplyInPlace(&p, pOther, picks) < 0) return nullptr;
        return p;
    } catch (const std::bad_alloc &) {
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
}
