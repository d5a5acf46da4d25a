#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"
#include "core/list/list_internal.h"

namespace {

using namespace qlibc::szlist;

void DropFillers(QLIBSZLIST *p) {
    int n = 0;
    for (int i = 0; i < p->nItem; ++i)
        if (!IsFiller(p, i)) p->offItem[n++] = p->offItem[i];
    p->nItem = n;
    Recount(p);
}

// Sorts in the caseless order. Most pairs are decided by their ASCII bytes; the
// others compare collation keys, made once per item and only for the items that
// need one: comparing keys is consistent where a comparison that can fail would
// not be. Items that are not UTF-8 go last, in byte order. False when there were
// such items.
bool SortCaseless(QLIBSZLIST *p) {
    // Without the collator no item can be compared: all go last, in byte order.
    const bool fCollator = QLIBCUnicodeOpenCollator() != nullptr;
    struct Entry {
        uint32_t off;
        bool fValid;
        int key;  // index into keys, -1 while none is made
    };
    std::vector<Entry> entries(static_cast<size_t>(p->nItem));
    std::vector<std::string> keys;
    keys.reserve(entries.size());  // never moves: keyOf hands out references into it
    bool fAll = true;
    for (int i = 0; i < p->nItem; ++i) {
        Entry &e = entries[static_cast<size_t>(i)];
        e.off = p->offItem[i];
        e.key = -1;
        const char *sz = At(p, e.off);
        e.fValid = fCollator;
        for (const char *c = sz; *c != '\0' && e.fValid; ++c) {
            if (static_cast<unsigned char>(*c) < 0x80) continue;
            qlibc::unicode::U16Buf form;  // records 0x8000 for a text that is not UTF-8
            e.fValid = qlibc::unicode::FromUTF8(sz, &form);
            break;
        }
        fAll = fAll && e.fValid;
    }
    auto keyOf = [p, &keys](Entry &e) -> const std::string & {
        if (e.key < 0) {
            std::string key;
            // A text known to be UTF-8 fails here only for want of memory.
            if (!qlibc::unicode::CaseKey(At(p, e.off), &key)) throw std::bad_alloc();
            e.key = static_cast<int>(keys.size());
            keys.push_back(std::move(key));
        }
        return keys[static_cast<size_t>(e.key)];
    };
    // The sort compares copies of the entries: their keys are made on the entries
    // themselves, found by their offset's item.
    std::vector<int> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int ia, int ib) {
        Entry &a = entries[static_cast<size_t>(ia)];
        Entry &b = entries[static_cast<size_t>(ib)];
        if (a.fValid != b.fValid) return a.fValid;
        if (!a.fValid) return strcmp(At(p, a.off), At(p, b.off)) < 0;
        size_t from = 0;
        int c = qlibc::unicode::AsciiCaseCmp(At(p, a.off), At(p, b.off), true, &from);
        if (c != qlibc::unicode::kUndecided) return c < 0;
        return keyOf(a) < keyOf(b);
    });
    for (int i = 0; i < p->nItem; ++i)
        p->offItem[i] = entries[static_cast<size_t>(order[static_cast<size_t>(i)])].off;
    return fAll;
}

}  // namespace

int QLIBCSzListSort(QLIBSZLIST *pList, int mode) {
    if (pList == nullptr) return -1;
    if (!QLIBC_CHECK_ARG(mode == QLIBC_SZLIST_UNSORTED || IsKept(mode),
                         "0 == mode || 0x1 == mode || 0x10 == mode"))
        return -1;
    int result = 0;
    // A kept list only changes its mode: it is never sorted again.
    if (pList->sortMode == QLIBC_SZLIST_UNSORTED && mode != QLIBC_SZLIST_UNSORTED) {
        DropFillers(pList);
        if (mode == QLIBC_SZLIST_SORT_BYTE) {
            std::stable_sort(
                pList->offItem, pList->offItem + pList->nItem,
                [pList](uint32_t a, uint32_t b) { return strcmp(At(pList, a), At(pList, b)) < 0; });
        } else {
            try {
                if (!SortCaseless(pList)) result = -1;
            } catch (const std::bad_alloc &) {
                return QLIBC_FAIL(QLIBC_E_NOMEM);
            }
        }
    }
    pList->sortMode = mode;
    return result;
}
