#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/unicode/unicode_internal.h"
#include "core/list/list_internal.h"

namespace {

using namespace qlibc::szlist;

std::vector<Pick> Items(const QLIBSZLIST *p, bool fOther) {
    std::vector<Pick> picks;
    for (int i = 0; i < p->nItem; ++i)
        if (!IsFiller(p, i)) picks.push_back({fOther, i});
    return picks;
}

const char *Text(const QLIBSZLIST *p, const QLIBSZLIST *pOther, const Pick &pick) {
    return Item(pick.fOther ? pOther : p, pick.index);
}

// Merges two runs of the same order; with fDropEqual an item of the second run
// that equals the first-run item it meets is left out.
std::vector<Pick> Merge(const QLIBSZLIST *p, const QLIBSZLIST *pOther, int mode,
                        const std::vector<Pick> &a, const std::vector<Pick> &b, bool fDropEqual) {
    std::vector<Pick> out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int c = Compare(mode, Text(p, pOther, a[i]), Text(p, pOther, b[j]));
        if (c == 0 && fDropEqual)
            ++j;
        else if (c <= 0)
            out.push_back(a[i++]);  // a failed comparison (-2) keeps the first
        else
            out.push_back(b[j++]);
    }
    out.insert(out.end(), a.begin() + static_cast<long>(i), a.end());
    out.insert(out.end(), b.begin() + static_cast<long>(j), b.end());
    return out;
}

bool Holds(const QLIBSZLIST *p, const char *sz) {
    bool fFound = false;
    (void)Bisect(p, sz, p->sortMode, &fFound);
    return fFound;
}

// First list kept, the other unsorted: the other's items the first does not
// hold, once each (equal in the first list's order), in the other's order.
std::vector<Pick> Missing(const QLIBSZLIST *p, const QLIBSZLIST *pOther,
                          std::vector<std::string> *pKeys) {
    std::vector<Pick> out;
    std::unordered_set<std::string> seen;
    for (const Pick &b : Items(pOther, true)) {
        const char *sz = Item(pOther, b.index);
        if (Holds(p, sz)) continue;
        std::string key;
        bool fKey = true;
        if (p->sortMode == QLIBC_SZLIST_SORT_CASE)
            fKey = qlibc::unicode::CaseKey(sz, &key);
        else
            key = sz;
        // An item without a key (not UTF-8) cannot be matched caselessly: it is added.
        if (fKey && !seen.insert(key).second) continue;
        out.push_back(b);
        pKeys->push_back(fKey ? key : std::string());
    }
    return out;
}

// Builds the result as a list of picks and the sort mode it keeps.
std::vector<Pick> Union(const QLIBSZLIST *p, const QLIBSZLIST *pOther, bool fNew, int *pMode) {
    int mode1 = p->sortMode, mode2 = pOther->sortMode;
    std::vector<Pick> first = Items(p, false);
    *pMode = QLIBC_SZLIST_UNSORTED;
    if (IsKept(mode1) && mode1 == mode2) {
        *pMode = mode1;
        return Merge(p, pOther, mode1, first, Items(pOther, true), true);
    }
    if (IsKept(mode1)) {
        std::vector<std::string> keys;
        std::vector<Pick> missing = Missing(p, pOther, &keys);
        if (fNew) {
            first.insert(first.end(), missing.begin(), missing.end());
            return first;
        }
        // In place the list keeps its order: sort the additions and merge them in.
        std::vector<size_t> order(missing.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            if (mode1 == QLIBC_SZLIST_SORT_CASE) return keys[x] < keys[y];
            return strcmp(Item(pOther, missing[x].index), Item(pOther, missing[y].index)) < 0;
        });
        std::vector<Pick> sorted;
        for (size_t k : order) sorted.push_back(missing[k]);
        *pMode = mode1;
        return Merge(p, pOther, mode1, first, sorted, false);
    }
    if (!IsKept(mode2)) {
        std::unordered_set<std::string_view> seen;
        for (const Pick &a : first) seen.insert(Item(p, a.index));
        for (const Pick &b : Items(pOther, true))
            if (seen.insert(Item(pOther, b.index)).second) first.push_back(b);
        return first;
    }
    // First unsorted, the other kept: the other's items with the first's items it lacks.
    // In place the first list's part comes first, in a new list the other's.
    std::vector<Pick> lacking, others = Items(pOther, true);
    for (const Pick &a : first)
        if (!Holds(pOther, Item(p, a.index))) lacking.push_back(a);
    std::vector<Pick> &front = fNew ? others : lacking, &back = fNew ? lacking : others;
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

}  // namespace

QLIBSZLIST *QLIBCSzListOr(QLIBSZLIST **ppList, const QLIBSZLIST *pOther, int flags) {
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList") ||
        !QLIBC_SZLIST_SET_OP_ARGS_OK(*ppList, pOther))
        return nullptr;
    QLIBSZLIST *p = *ppList;
    bool fNew = (flags & QLIBC_SZLIST_NEW) != 0;
    // A union of a list with itself in place: the other list must not move under us.
    qlibc::MallocPtr<QLIBSZLIST> copy;
    if (!fNew && pOther == p) {
        copy.reset(static_cast<QLIBSZLIST *>(malloc(static_cast<size_t>(p->cbSize))));
        if (copy == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
        memcpy(copy.get(), p, static_cast<size_t>(p->cbSize));  // offsets: a copy is a list
        pOther = copy.get();
    }
    try {
        int mode = QLIBC_SZLIST_UNSORTED;
        std::vector<Pick> picks = Union(p, pOther, fNew, &mode);
        if (fNew) return BuildNew(p, pOther, picks, UsedBytes(p) + UsedBytes(pOther), mode);
        if (ApplyInPlace(ppList, pOther, picks) < 0) return nullptr;
        (*ppList)->sortMode = mode;
        return *ppList;
    } catch (const std::bad_alloc &) {
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
}
