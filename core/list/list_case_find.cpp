/*
 * Finds a string without regard to case, returning its index or -1. A caselessly sorted list is
 * bisected, so among equal items the index need not be the lowest; an unsorted one is scanned and
 * gives the first match. A byte-sorted list is refused.
 */
#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"
#include "core/list/list_internal.h"

int QLIBCSzListCaseFind(const QLIBSZLIST *pList, const char *sz) {
    using namespace qlibc::szlist;
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return -1;
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(pList->sortMode != QLIBC_SZLIST_SORT_BYTE, "0x1 != pList->sortMode"))
        return -1;
    if (pList->sortMode == QLIBC_SZLIST_SORT_CASE) {
        bool fFound = false;
        int i = Bisect(pList, sz, QLIBC_SZLIST_SORT_CASE, &fFound);
        return fFound ? i : -1;
    }
    // The text is upper-cased once, not once per item.
    qlibc::unicode::U16Buf wanted;
    if (QLIBCUnicodeOpenCollator() == nullptr || !qlibc::unicode::UpperFromUTF8(sz, &wanted))
        return -1;
    for (int i = 0; i < pList->nItem; ++i) {
        if (IsFiller(pList, i)) continue;
        qlibc::unicode::U16Buf item;
        // An item that cannot be converted is passed over and does not end the search.
        if (qlibc::unicode::UpperFromUTF8(Item(pList, i), &item) &&
            qlibc::unicode::Collate(wanted, item) == 0)
            return i;
    }
    return -1;
}
