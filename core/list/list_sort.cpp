#include <unicode/ucol.h>

#include <algorithm>
#include <bit>
#include <cstring>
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

// Sorts in the collator's order of the items' upper-cased forms, made once per
// item; what the ASCII bytes decide is not collated. Items that are not UTF-8 go
// last, in byte order. False when there were such items.
bool SortCaseless(QLIBSZLIST *p) {
    // The sort moves 16 bytes an item: the prefix key of the first weights,
    // which decides most pairs without reaching the texts, and the item's place.
    struct Entry {
        uint64_t key;
        uint32_t at;
        uint32_t off;
    };
    struct Form {
        size_t at;
        int32_t len;
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> rest;  // the items that are not UTF-8
    std::vector<Form> formOf(static_cast<size_t>(p->nItem));
    // The forms lie end to end in one block.
    std::vector<UChar> forms;
    entries.reserve(static_cast<size_t>(p->nItem));
    qlibc::unicode::U16Buf up;
    UCollator *pColl = qlibc::unicode::Collator();
    for (int i = 0; i < p->nItem; ++i) {
        const uint32_t off = p->offItem[i];
        const char *sz = At(p, off);
        if (pColl == nullptr || !qlibc::unicode::CaseForm(sz, &up)) {
            rest.push_back(off);
            continue;
        }
        const auto at = static_cast<uint32_t>(entries.size());
        formOf[at] = {forms.size(), up.Length()};
        forms.insert(forms.end(), up.Data(), up.Data() + up.Length());
        entries.push_back({qlibc::unicode::AsciiPrefixKey(sz), at, off});
    }
    const UChar *f = forms.data();
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.key != b.key) {
            const int shift = 56 - (std::countl_zero(a.key ^ b.key) & ~7);
            if (((a.key >> shift) & 0xFF) != qlibc::unicode::kPrefixOpen &&
                ((b.key >> shift) & 0xFF) != qlibc::unicode::kPrefixOpen)
                return a.key < b.key;
        }
        size_t from = 0;
        int c = qlibc::unicode::AsciiCaseCmp(At(p, a.off), At(p, b.off), true, &from);
        if (c == qlibc::unicode::kUndecided) {
            // The collator's order of two forms is that of their sort keys.
            const Form &fa = formOf[a.at], &fb = formOf[b.at];
            c = ucol_strcoll(pColl, f + fa.at, fa.len, f + fb.at, fb.len);
        }
        return c < 0;
    });
    std::stable_sort(rest.begin(), rest.end(),
                     [p](uint32_t a, uint32_t b) { return strcmp(At(p, a), At(p, b)) < 0; });
    for (size_t i = 0; i < entries.size(); ++i) p->offItem[i] = entries[i].off;
    std::copy(rest.begin(), rest.end(), p->offItem + entries.size());
    return rest.empty();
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
