/*
 * Fills a string list and copies the contents of lists and hashes into vectors, so that tests can
 * compare them whole.
 */
#include "support/containers.h"

#include <gtest/gtest.h>

namespace testsupport {

OwnedList::OwnedList(std::initializer_list<const char *> items, int sortMode)
    : p_(QLIBCSzListAlloc(0)) {
    for (const char *sz : items) {
        EXPECT_GE(QLIBCSzListPush(&p_, sz), 0) << sz;
    }
    // Sorted once, after the last push.
    if (sortMode != QLIBC_SZLIST_UNSORTED) {
        EXPECT_EQ(QLIBCSzListSort(p_, sortMode), 0);
    }
}

std::vector<std::string> Items(const QLIBSZLIST *p) {
    std::vector<std::string> out;
    // A null list gives no items; Keys has no such check and needs a hash.
    for (int i = 0; p != nullptr && i < p->nItem; ++i) out.emplace_back(QLIBCSzListGet(p, i));
    return out;
}

std::vector<std::string> Keys(const QLIBSZHASH *p) {
    std::vector<std::string> out;
    for (int i = 0; i < p->nSlot; ++i)
        if (p->slot[i].key != nullptr) out.emplace_back(p->slot[i].key);
    return out;
}

}  // namespace testsupport
