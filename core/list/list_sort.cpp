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

// Sorts by collation keys made once per item: comparing keys is consistent
// where a comparison that can fail would not be. Items that are not UTF-8 go
// last, in byte order. False when there were such items.
bool SortCaseless(QLIBSZLIST *p) {
    // The keys lie end to end in one block: the sort moves small entries only.
    struct Entry {
        uint32_t off;
        bool fKey;
        size_t keyAt, keyLen;
    };
    std::vector<Entry> entries(static_cast<size_t>(p->nItem));
    std::string keys, key;
    bool fAll = true;
    for (int i = 0; i < p->nItem; ++i) {
        Entry &e = entries[static_cast<size_t>(i)];
        e.off = p->offItem[i];
        e.fKey = qlibc::unicode::CaseKey(At(p, e.off), &key);
        e.keyAt = keys.size();
        e.keyLen = e.fKey ? key.size() : 0;
        keys.append(key, 0, e.keyLen);
        fAll = fAll && e.fKey;
    }
    const char *k = keys.data();
    std::stable_sort(entries.begin(), entries.end(), [p, k](const Entry &a, const Entry &b) {
        if (a.fKey != b.fKey) return a.fKey;
        if (!a.fKey) return strcmp(At(p, a.off), At(p, b.off)) < 0;
        // Bytewise, as the keys are meant to be compared.
        int c = memcmp(k + a.keyAt, k + b.keyAt, std::min(a.keyLen, b.keyLen));
        return c != 0 ? c < 0 : a.keyLen < b.keyLen;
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
