#include <unicode/ucol.h>

#include <algorithm>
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
    // The forms lie end to end in one block: the sort moves small entries only.
    struct Entry {
        uint32_t off;
        bool fForm;
        size_t formAt;
        int32_t formLen;
    };
    std::vector<Entry> entries(static_cast<size_t>(p->nItem));
    std::vector<UChar> forms;
    qlibc::unicode::U16Buf up;
    UCollator *pColl = qlibc::unicode::Collator();
    bool fAll = true;
    for (int i = 0; i < p->nItem; ++i) {
        Entry &e = entries[static_cast<size_t>(i)];
        e.off = p->offItem[i];
        e.fForm = pColl != nullptr && qlibc::unicode::CaseForm(At(p, e.off), &up);
        e.formAt = forms.size();
        e.formLen = e.fForm ? up.Length() : 0;
        forms.insert(forms.end(), up.Data(), up.Data() + e.formLen);
        fAll = fAll && e.fForm;
    }
    const UChar *f = forms.data();
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.fForm != b.fForm) return a.fForm;
        const char *sa = At(p, a.off), *sb = At(p, b.off);
        if (!a.fForm) return strcmp(sa, sb) < 0;
        size_t from = 0;
        const int c = qlibc::unicode::AsciiCaseCmp(sa, sb, true, &from);
        if (c != qlibc::unicode::kUndecided) return c < 0;
        // The collator's order of two forms is that of their sort keys.
        return ucol_strcoll(pColl, f + a.formAt, a.formLen, f + b.formAt, b.formLen) == UCOL_LESS;
    });
    for (int i = 0; i < p->nItem; ++i) p->offItem[i] = entries[static_cast<size_t>(i)].off;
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
