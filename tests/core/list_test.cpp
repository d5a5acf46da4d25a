// The string list: its block layout, growth, fillers, kept orders, union and
// intersection, and a model-based run of random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/containers.h"
#include "support/log_capture.h"

using testsupport::ClearErr;
using testsupport::Items;
using testsupport::OwnedList;
using Strings = std::vector<std::string>;

namespace {

// Offsets in the block count bytes from its very start, header included.
const char *BlockByte(const QLIBSZLIST *p, uint32_t off) {
    return reinterpret_cast<const char *>(p) + off;
}

// What must hold for every list after every operation.
void ExpectSound(const QLIBSZLIST *p) {
    // The block is a header of 24 bytes, a table of 4-byte offsets, a free gap, and then the
    // strings, which grow down from the end. ASSERT here leaves only this function, so a caller
    // that must stop has to check for it.
    ASSERT_GE(p->cbSize, 512);
    EXPECT_EQ(p->offEmpty, static_cast<uint32_t>(p->cbSize) - 1);
    EXPECT_EQ(*BlockByte(p, p->offEmpty), '\0');
    // The free bytes are the gap between table and strings. A new block has 512 - 24 = 488; after
    // "abc" is stored at 508, it has 508 - 24 - 4 = 480.
    EXPECT_EQ(p->cbFree, static_cast<int>(p->offStrFloor) - 24 - 4 * p->nItem);
    EXPECT_GE(p->cbFree, 0);
    for (int i = 0; i < p->nItem; ++i) {
        uint32_t off = p->offItem[i];
        // An item either points to the shared empty byte, which marks a filler, or into the string
        // area. Anything else would reach into the table, the gap or past the block.
        ASSERT_TRUE(off == p->offEmpty || (off >= p->offStrFloor && off < p->offEmpty)) << i;
    }
}

}  // namespace

TEST(SzList, BlockLayoutGrowthPointAndRepacking) {
    OwnedList l;
    EXPECT_EQ(l->cbSize, 512);
    EXPECT_EQ(l->nItem, 0);
    EXPECT_EQ(l->cbFree, 488);
    EXPECT_EQ(l->sortMode, QLIBC_SZLIST_UNSORTED);
    EXPECT_EQ(l->offStrFloor, 512u);
    EXPECT_EQ(l->offEmpty, 511u);

    // The first string ends at the end of the block: its NUL is the shared empty byte.
    ASSERT_EQ(QLIBCSzListPush(l.Addr(), "abc"), 0);
    EXPECT_EQ(l->offItem[0], 508u);
    EXPECT_EQ(l->cbFree, 480);
    EXPECT_STREQ(BlockByte(l.Get(), 508), "abc");

    // 4 bytes of string and 4 of offset per item: 61 items fill the 488 bytes exactly.
    for (int i = 1; i < 61; ++i) ASSERT_EQ(QLIBCSzListPush(l.Addr(), "abc"), i);
    EXPECT_EQ(l->cbSize, 512);
    EXPECT_EQ(l->cbFree, 0);
    // Kept only to compare addresses; the old block must not be read once the push has replaced
    // it.
    QLIBSZLIST *pBefore = l.Get();
    ASSERT_EQ(QLIBCSzListPush(l.Addr(), "xyz"), 61);
    EXPECT_NE(l.Get(), pBefore) << "growth hands back the new block";
    EXPECT_EQ(l->cbSize, 1024);
    // The 62 items take 8 bytes each, 4 of string and 4 of offset, so 504 bytes are free.
    EXPECT_EQ(l->cbFree, 1024 - 24 - 62 * 8);
    ExpectSound(l.Get());

    // Removing frees only the offset; growth re-packs the dead strings away.
    for (int i = 0; i < 50; ++i) ASSERT_NE(QLIBCSzListShift(l.Get()), nullptr);
    // Of 62 items 12 are left. Their offsets take 48 bytes, but all 62 strings still take 248, so
    // 704 bytes are free.
    EXPECT_EQ(l->cbFree, 1024 - 24 - 12 * 4 - 62 * 4);
    // Expand is given the list and not its address, so the owner has to be pointed at the new
    // block by hand.
    QLIBSZLIST *pGrown = QLIBCSzListExpand(l.Get());
    ASSERT_NE(pGrown, nullptr);
    *l.Addr() = pGrown;
    EXPECT_EQ(l->cbSize, 2048);
    // Only the 12 live strings were carried over: 2048 - 24 - 96 leaves 1928 bytes.
    EXPECT_EQ(l->cbFree, 2048 - 24 - 12 * 8);
    EXPECT_EQ(Items(l.Get()).back(), "xyz");
    ExpectSound(l.Get());

    // A size asked for is taken as it is, not rounded to a power of two: 1000 - 24 = 976.
    OwnedList big(1000);
    EXPECT_EQ(big->cbSize, 1000);
    EXPECT_EQ(big->cbFree, 976);
}

TEST(SzList, FillerItemsAndEmptyStrings) {
    OwnedList l{"a", "b"};
    // Index 5 in a list of 2 leaves places 2, 3 and 4 to be filled.
    ASSERT_EQ(QLIBCSzListInsert(l.Addr(), 5, "f"), 5);
    EXPECT_EQ(Items(l.Get()), (Strings{"a", "b", "", "", "", "f"}));
    // The three real strings take 2 bytes each and the six offsets 4 each, so 488 - 6 - 24 = 458
    // bytes remain.
    EXPECT_EQ(l->cbFree, 488 - 3 * 2 - 6 * 4) << "fillers take 4 bytes each and no string";
    for (int i = 2; i < 5; ++i) EXPECT_EQ(l->offItem[i], l->offEmpty);
    EXPECT_EQ(QLIBCSzListFind(l.Get(), ""), -1) << "fillers are passed over";
    ASSERT_EQ(QLIBCSzListPush(l.Addr(), ""), 6);
    EXPECT_EQ(QLIBCSzListFind(l.Get(), ""), 6) << "a pushed empty string is a real item";
    // Sorting drops the three fillers but keeps the pushed empty string, so 7 items become 4.
    ASSERT_EQ(QLIBCSzListSort(l.Get(), QLIBC_SZLIST_SORT_BYTE), 0);
    EXPECT_EQ(Items(l.Get()), (Strings{"", "a", "b", "f"}));

    // An empty string stored first still has a byte of its own: it is no filler.
    OwnedList first;
    ASSERT_EQ(QLIBCSzListPush(first.Addr(), ""), 0);
    // The first string normally ends on the shared byte, as "abc" did. An empty one would then
    // have exactly the filler's offset, so it takes one more byte below it.
    EXPECT_NE(first->offItem[0], first->offEmpty);
    EXPECT_EQ(QLIBCSzListFind(first.Get(), ""), 0);
    ASSERT_EQ(QLIBCSzListSort(first.Get(), QLIBC_SZLIST_SORT_BYTE), 0);
    EXPECT_EQ(first->nItem, 1);

    // Setting a filler gives it a copy of its own.
    OwnedList gap{"a"};
    ASSERT_EQ(QLIBCSzListInsert(gap.Addr(), 2, "c"), 2);
    // The text is the same as before, but the item changes from filler to real, and Find now sees
    // it.
    ASSERT_EQ(QLIBCSzListSet(gap.Addr(), 1, ""), 1);
    EXPECT_NE(gap->offItem[1], gap->offEmpty);
    EXPECT_EQ(QLIBCSzListFind(gap.Get(), ""), 1);
}

TEST(SzList, KeptOrdersInsertSearchAndSet) {
    OwnedList l{"d", "b"};
    ASSERT_EQ(QLIBCSzListSort(l.Get(), QLIBC_SZLIST_SORT_BYTE), 0);
    // In a kept list the place asked for does not count. Push, Unshift and Insert all put the item
    // where the order wants it and return that index.
    EXPECT_EQ(QLIBCSzListPush(l.Addr(), "c"), 1) << "a push lands at the sorted place";
    EXPECT_EQ(QLIBCSzListUnshift(l.Addr(), "e"), 3);
    EXPECT_EQ(QLIBCSzListInsert(l.Addr(), 0, "a"), 0);
    EXPECT_EQ(QLIBCSzListPush(l.Addr(), "c"), 2) << "before the equal item";
    EXPECT_EQ(Items(l.Get()), (Strings{"a", "b", "c", "c", "d", "e"}));
    EXPECT_EQ(QLIBCSzListFind(l.Get(), "d"), 4);
    EXPECT_EQ(QLIBCSzListFind(l.Get(), "bb"), -1);

    // Set keeps the order and answers the new index.
    uint32_t offB = l->offItem[1];
    // "b" leaves place 1, and "f" belongs after "e", so the answer is 5 and not the index given.
    EXPECT_EQ(QLIBCSzListSet(l.Addr(), 1, "f"), 5);
    EXPECT_EQ(l->offItem[5], offB) << "a string not longer is copied in place";
    // Eight characters do not fit in the place of "f", so the string is stored anew; the item
    // sorts back to place 1.
    EXPECT_EQ(QLIBCSzListSet(l.Addr(), 5, "bbbbbbbb"), 1);
    EXPECT_EQ(Items(l.Get()), (Strings{"a", "bbbbbbbb", "c", "c", "d", "e"}));

    ClearErr();
    // A kept list can be searched only in its own order. The refusal also returns -1, so only the
    // error code tells it from an item that is not there.
    EXPECT_EQ(QLIBCSzListCaseFind(l.Get(), "A"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);

    // A kept list given another order only changes its mode.
    ASSERT_EQ(QLIBCSzListSort(l.Get(), QLIBC_SZLIST_SORT_CASE), 0);
    EXPECT_EQ(l->sortMode, QLIBC_SZLIST_SORT_CASE);
    EXPECT_EQ(Items(l.Get()), (Strings{"a", "bbbbbbbb", "c", "c", "d", "e"}));
    ClearErr();
    EXPECT_EQ(QLIBCSzListFind(l.Get(), "a"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCSzListCaseFind(l.Get(), "D"), 4);
}

TEST(SzList, CaselessOrderOfNonAsciiNames) {
    OwnedList l{"zebra", "Émile", "adam", "Zoë", "Straße", "eve", "Ärger"};
    ASSERT_EQ(QLIBCSzListSort(l.Get(), QLIBC_SZLIST_SORT_CASE), 0);
    // By bytes the capitals "Straße" and "Zoë" would come first and the accented names last; here
    // letters are compared before case and accents.
    EXPECT_EQ(Items(l.Get()), (Strings{"adam", "Ärger", "Émile", "eve", "Straße", "zebra", "Zoë"}));
    EXPECT_EQ(QLIBCSzListCaseFind(l.Get(), "ÉMILE"), 2);
    EXPECT_EQ(QLIBCSzListCaseFind(l.Get(), "STRASSE"), 4) << "ß upper-cases to SS";
    EXPECT_EQ(QLIBCSzListCaseFind(l.Get(), "emile"), -1) << "accents still count";
    // Equal to "Ärger" but for case, so it goes in before it, at 1.
    EXPECT_EQ(QLIBCSzListPush(l.Addr(), "ÄRGER"), 1);

    OwnedList unsorted{"Émile", "Zoë"};
    // An unsorted list has no order to clash with, so the caseless search is allowed there.
    EXPECT_EQ(QLIBCSzListCaseFind(unsorted.Get(), "zoË"), 1);

    // Text that is not UTF-8 cannot be collated: it goes last, and the sort says so.
    OwnedList bad{"b\xff", "B", "a"};
    ClearErr();
    // The -1 does not mean that nothing was done: the list is sorted and its mode is set, as the
    // lines below check. A caller must not take the list for unchanged.
    EXPECT_EQ(QLIBCSzListSort(bad.Get(), QLIBC_SZLIST_SORT_CASE), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_UNICODE);
    EXPECT_EQ(Items(bad.Get()), (Strings{"a", "B", "b\xff"}));
    EXPECT_EQ(bad->sortMode, QLIBC_SZLIST_SORT_CASE);
}

TEST(SzList, RemoveJoinAndRemoveAll) {
    OwnedList l{"a", "b", "c"};
    // The buffer comes from malloc because Join replaces it when it is too small, as 2 bytes are
    // here, and updates both pointer and size. The caller frees it at the end.
    char *buf = static_cast<char *>(malloc(2));
    int cb = 2;
    // The answer equals the new buffer size, 10. It is not the text's length: "a, b, c" with its
    // NUL takes 8 bytes.
    EXPECT_EQ(QLIBCSzListJoin(l.Get(), ", ", &buf, &cb), 10);
    EXPECT_STREQ(buf, "a, b, c");
    EXPECT_EQ(cb, 10);

    // Removal drops the offset but leaves the bytes in the block, so the returned pointer can
    // still be read here.
    EXPECT_STREQ(QLIBCSzListPop(l.Get()), "c");
    EXPECT_STREQ(QLIBCSzListShift(l.Get()), "a");
    EXPECT_STREQ(QLIBCSzListRemove(l.Get(), 0), "b");
    ClearErr();
    EXPECT_EQ(QLIBCSzListPop(l.Get()), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCSzListJoin(l.Get(), ", ", &buf, &cb), 0);
    EXPECT_STREQ(buf, "a, b, c") << "an empty list leaves the buffer alone";
    free(buf);

    OwnedList s{"x", "y"};
    ASSERT_EQ(QLIBCSzListSort(s.Get(), QLIBC_SZLIST_SORT_BYTE), 0);
    // Unlike single removals this gives the string bytes back too, so all 488 are free again. The
    // order stays in force for later pushes.
    QLIBCSzListRemoveAll(s.Get());
    EXPECT_EQ(s->nItem, 0);
    EXPECT_EQ(s->cbFree, 488);
    EXPECT_EQ(s->sortMode, QLIBC_SZLIST_SORT_BYTE);
    // A null list is accepted and ignored.
    QLIBCSzListRemoveAll(nullptr);
}

TEST(SzList, StringsFromTheListItselfSurviveGrowth) {
    OwnedList l{"0123456789012345678901234567890123456789"};
    // The string passed in lies in the block that Push may replace, so it has to be copied before
    // the old block is gone.
    for (int i = 0; i < 200; ++i)
        ASSERT_GE(QLIBCSzListPush(l.Addr(), QLIBCSzListGet(l.Get(), i)), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_GE(QLIBCSzListSet(l.Addr(), i, QLIBCSzListGet(l.Get(), 0)), 0);
    Strings items = Items(l.Get());
    EXPECT_EQ(std::count(items.begin(), items.end(), items[0]), 201);
    // Each item takes 41 bytes of string and 4 of offset; 201 of them need 9045, more than a block
    // of 8192 can hold. The list has thus been moved several times.
    EXPECT_GT(l->cbSize, 8192);

    OwnedList self{"b", "a"};
    // Here the list is both operands at once, and being already complete it must come out
    // unchanged.
    ASSERT_NE(QLIBCSzListOr(self.Addr(), self.Get(), 0), nullptr);
    EXPECT_EQ(Items(self.Get()), (Strings{"b", "a"}));
}

namespace {

// One call of Or or And with its operands and result. A case that leaves out fOr runs the
// intersection, and one that leaves out flags works in place.
struct SetOpCase {
    const char *name;
    bool fOr = false;
    std::initializer_list<const char *> first;
    int firstMode;
    std::initializer_list<const char *> other;
    int otherMode;
    int flags = 0;
    Strings expected;
    int expectedMode;
};

}  // namespace

TEST(SzList, UnionAndIntersection) {
    const int U = QLIBC_SZLIST_UNSORTED, B = QLIBC_SZLIST_SORT_BYTE, C = QLIBC_SZLIST_SORT_CASE;
    const int N = QLIBC_SZLIST_NEW;
    // With an unsorted first list and a kept other, Or in place drops the shared "a" from the
    // first and puts the other's items behind: x, y, a, b. The new list has the other's items in
    // front: a, b, x, y. A kept first list keeps its order in place, but a new list made with an
    // unsorted other is unsorted: b, d, e, a.
    const SetOpCase cases[] = {
        {.name = "or unsorted, in place",
         .fOr = true,
         .first = {"a", "b", "c"},
         .firstMode = U,
         .other = {"c", "d", "a", "d"},
         .otherMode = U,
         .expected = {"a", "b", "c", "d"},
         .expectedMode = U},
        {.name = "or unsorted, new",
         .fOr = true,
         .first = {"a", "b", "c"},
         .firstMode = U,
         .other = {"c", "d", "a"},
         .otherMode = U,
         .flags = N,
         .expected = {"a", "b", "c", "d"},
         .expectedMode = U},
        {.name = "or byte, in place",
         .fOr = true,
         .first = {"a", "c", "e"},
         .firstMode = B,
         .other = {"b", "c", "f"},
         .otherMode = B,
         .expected = {"a", "b", "c", "e", "f"},
         .expectedMode = B},
        {.name = "or byte, new",
         .fOr = true,
         .first = {"a", "c"},
         .firstMode = B,
         .other = {"b", "c"},
         .otherMode = B,
         .flags = N,
         .expected = {"a", "b", "c"},
         .expectedMode = B},
        {.name = "or caseless",
         .fOr = true,
         .first = {"Alpha", "gamma"},
         .firstMode = C,
         .other = {"ALPHA", "Beta"},
         .otherMode = C,
         .expected = {"Alpha", "Beta", "gamma"},
         .expectedMode = C},
        {.name = "or kept with unsorted, in place",
         .fOr = true,
         .first = {"b", "d"},
         .firstMode = B,
         .other = {"e", "a", "d", "a"},
         .otherMode = U,
         .expected = {"a", "b", "d", "e"},
         .expectedMode = B},
        {.name = "or kept with unsorted, new",
         .fOr = true,
         .first = {"b", "d"},
         .firstMode = B,
         .other = {"e", "a", "d", "a"},
         .otherMode = U,
         .flags = N,
         .expected = {"b", "d", "e", "a"},
         .expectedMode = U},
        {.name = "or caseless kept with unsorted",
         .fOr = true,
         .first = {"Émile"},
         .firstMode = C,
         .other = {"ÉMILE", "adam", "ADAM"},
         .otherMode = U,
         .expected = {"adam", "Émile"},
         .expectedMode = C},
        {.name = "or unsorted with kept, in place",
         .fOr = true,
         .first = {"x", "a", "y"},
         .firstMode = U,
         .other = {"a", "b"},
         .otherMode = B,
         .expected = {"x", "y", "a", "b"},
         .expectedMode = U},
        {.name = "or unsorted with kept, new",
         .fOr = true,
         .first = {"x", "a", "y"},
         .firstMode = U,
         .other = {"a", "b"},
         .otherMode = B,
         .flags = N,
         .expected = {"a", "b", "x", "y"},
         .expectedMode = U},
        {.name = "and unsorted, in place",
         .first = {"c", "a", "b", "a"},
         .firstMode = U,
         .other = {"a", "c", "z"},
         .otherMode = U,
         .expected = {"c", "a", "a"},
         .expectedMode = U},
        {.name = "and unsorted, new, twice in the other",
         .first = {"a", "b"},
         .firstMode = U,
         .other = {"a", "a", "c"},
         .otherMode = U,
         .flags = N,
         .expected = {"a", "a"},
         .expectedMode = U},
        {.name = "and byte, in place",
         .first = {"a", "b", "c", "d"},
         .firstMode = B,
         .other = {"b", "d", "e"},
         .otherMode = B,
         .expected = {"b", "d"},
         .expectedMode = B},
        {.name = "and caseless, new takes the other's item",
         .first = {"Alpha", "beta"},
         .firstMode = C,
         .other = {"ALPHA", "Gamma"},
         .otherMode = C,
         .flags = N,
         .expected = {"ALPHA"},
         .expectedMode = C},
        {.name = "and unsorted with kept",
         .first = {"d", "a", "q"},
         .firstMode = U,
         .other = {"a", "d"},
         .otherMode = B,
         .expected = {"d", "a"},
         .expectedMode = U},
        {.name = "and kept with unsorted, new",
         .first = {"a", "b", "c"},
         .firstMode = B,
         .other = {"c", "a", "c"},
         .otherMode = U,
         .flags = N,
         .expected = {"a", "c", "c"},
         .expectedMode = B},
    };
    for (const SetOpCase &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedList first(c.first, c.firstMode), other(c.other, c.otherMode);
        // Copied as strings before the call, since an operation in place overwrites the list.
        Strings firstBefore = Items(first.Get());
        // Or takes the owner's address because a union may outgrow the block and move it. And
        // takes the list itself, as its result in place stays in the same block.
        QLIBSZLIST *pResult = c.fOr ? QLIBCSzListOr(first.Addr(), other.Get(), c.flags)
                                    : QLIBCSzListAnd(first.Get(), other.Get(), c.flags);
        ASSERT_NE(pResult, nullptr);
        EXPECT_EQ(Items(pResult), c.expected);
        EXPECT_EQ(pResult->sortMode, c.expectedMode);
        ExpectSound(pResult);
        // A new result is a block of its own and is freed here. A result in place belongs to
        // first, and freeing it as well would free it twice.
        if (c.flags & N) {
            EXPECT_NE(pResult, first.Get());
            EXPECT_EQ(Items(first.Get()), firstBefore);
            QLIBCSzListFree(pResult);
        } else {
            // Get is called after the operation, so it gives the block the list lives in now, even
            // if Or has moved it.
            EXPECT_EQ(pResult, first.Get());
        }
    }

    // Fillers take no part; lists kept in different orders do not combine.
    OwnedList gaps{"a"}, other{"b"};
    // Places 1 and 2 become fillers; the union drops them and gives a, x, b.
    ASSERT_EQ(QLIBCSzListInsert(gaps.Addr(), 3, "x"), 3);
    ASSERT_NE(QLIBCSzListOr(gaps.Addr(), other.Get(), 0), nullptr);
    EXPECT_EQ(Items(gaps.Get()), (Strings{"a", "x", "b"}));
    // Each list holds the same "a", so it is the difference in order alone that makes both calls
    // fail.
    OwnedList byteList({"a"}, B), caseList({"a"}, C);
    ClearErr();
    EXPECT_EQ(QLIBCSzListOr(byteList.Addr(), caseList.Get(), 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    ClearErr();
    EXPECT_EQ(QLIBCSzListAnd(byteList.Get(), caseList.Get(), N), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

// The intersection takes the list itself, as a C caller holds it: the result in
// place is that same block, never moved, even for a list filled to its last byte
// or one with filler items to drop.
TEST(SzList, IntersectionInPlaceTakesTheListAndKeepsTheBlock) {
    struct Case {
        const char *name;
        int firstMode, otherMode;
        // Each of these lists has "zzz", which the first list lacks and which must not appear in
        // the result.
        std::vector<const char *> other;
    };
    const int B = QLIBC_SZLIST_SORT_BYTE, U = QLIBC_SZLIST_UNSORTED;
    const Case cases[] = {
        {"both kept", B, B, {"i05", "i20", "i40", "zzz"}},
        {"first unsorted, other kept", U, B, {"i05", "i20", "i40", "zzz"}},
        {"other unsorted, twice in it", U, U, {"i40", "zzz", "i20", "i05", "i20"}},
        {"first kept, other unsorted", B, U, {"i40", "i05", "zzz", "i20"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Items of 4 bytes with 4 bytes of table each fill the 488 bytes of a new
        // block: 61 of them, or 59 and one more past two filler items.
        QLIBSZLIST *pList = QLIBCSzListAlloc(0);
        ASSERT_NE(pList, nullptr);
        char item[16];
        // 61 items of 8 bytes make 488. In the unsorted case 59 make 472, two fillers add 8 and
        // the last item 8, which is 488 again.
        for (int i = 0; i < (c.firstMode == U ? 59 : 61); ++i) {
            snprintf(item, sizeof(item), "i%02d", i);
            ASSERT_GE(QLIBCSzListPush(&pList, item), 0);
        }
        // Done only for an unsorted list, as a kept one would place the item by its order and make
        // no fillers.
        if (c.firstMode == U) {
            ASSERT_EQ(QLIBCSzListInsert(&pList, 61, "i40"), 61);
        }
        // With no byte free, an intersection that needed any extra room would have to grow the
        // block and fail the checks below.
        ASSERT_EQ(pList->cbFree, 0);
        (void)QLIBCSzListSort(pList, c.firstMode);
        OwnedList other;
        for (const char *sz : c.other) ASSERT_GE(QLIBCSzListPush(other.Addr(), sz), 0);
        (void)QLIBCSzListSort(other.Get(), c.otherMode);
        const int cbSize = pList->cbSize;

        QLIBSZLIST *pResult = QLIBCSzListAnd(pList, other.Get(), 0);
        // The call gets the pointer by value and cannot change the caller's copy, so a moved block
        // would leave pList dangling.
        EXPECT_EQ(pResult, pList);
        EXPECT_EQ(pList->cbSize, cbSize);
        // The unsorted list holds "i40" twice, at its own place and behind the fillers, and both
        // stay. That "i20" is twice in the other list adds nothing in place.
        Strings expected =
            c.firstMode == U ? Strings{"i05", "i20", "i40", "i40"} : Strings{"i05", "i20", "i40"};
        EXPECT_EQ(Items(pList), expected);
        EXPECT_EQ(pList->sortMode, c.firstMode);
        ExpectSound(pList);
        // This list has no owner object, so it is freed by hand.
        QLIBCSzListFree(pList);
    }
}

// Random operations against a model: the items (with their filler flags) and
// the block's exact growth point, through several reallocations.
TEST(SzList, ModelBasedRandomOperations) {
    // The flag is needed because a filler and a real empty string both read as "", yet Find and
    // Sort treat them differently.
    struct Entry {
        std::string text;
        bool fFiller;
    };
    // Fixed seeds make a failure repeatable. The draws use the remainder and not a standard
    // distribution, whose results differ between libraries.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // About one text in ten has 200 to 2199 letters, to force growth; the others have 0 to 11.
        // With an alphabet of four letters, equal, empty and shared-prefix strings come up often.
        auto text = [&]() {
            int len = pick(10) == 0 ? 200 + pick(2000) : pick(12);
            std::string s;
            for (int i = 0; i < len; ++i) s += static_cast<char>('a' + pick(4));
            return s;
        };
        OwnedList l;
        std::vector<Entry> model;
        int mode = QLIBC_SZLIST_UNSORTED, growths = 0;
        // The lower bound puts a new text before its equals, as the list does in a kept order.
        auto insertSorted = [&](const std::string &s) {
            auto it =
                std::lower_bound(model.begin(), model.end(), s,
                                 [](const Entry &e, const std::string &v) { return e.text < v; });
            model.insert(it, {s, false});
        };
        for (int step = 0; step < 1500; ++step) {
            int n = static_cast<int>(model.size());
            int op = pick(100);
            int cbSizeBefore = l->cbSize, cbFreeBefore = l->cbFree;
            // No string is stored yet. In that state an empty string costs one byte more, so as
            // not to share the filler's offset.
            bool fEmptyArea = l->offStrFloor == static_cast<uint32_t>(l->cbSize);
            int64_t need = -1;  // the bytes an insert needs, when the step inserts
            std::string s = text();
            if (op < 40) {  // push, or insert anywhere up to a few places past the end
                // Below 25 the item goes to the end; from 25 to 39 it goes to any index from 0 to
                // n + 3, so up to three fillers arise.
                int index = op < 25 ? n : pick(n + 4);
                int got = QLIBCSzListInsert(l.Addr(), index, s.c_str());
                ASSERT_GE(got, 0);
                // With n = 5 and index 8, places 5, 6 and 7 become fillers. A kept list ignores
                // the index and makes none.
                int fillers = mode == QLIBC_SZLIST_UNSORTED && index > n ? index - n : 0;
                // The string with its NUL, an offset for it and one for each filler: "abc" behind
                // two fillers needs 3 + 1 + 4 + 8 = 16 bytes.
                need = static_cast<int64_t>(s.size()) + 1 + 4 + 4 * fillers +
                       (s.empty() && fEmptyArea ? 1 : 0);
                if (mode != QLIBC_SZLIST_UNSORTED) {
                    insertSorted(s);
                } else if (index >= n) {
                    model.resize(static_cast<size_t>(index), {"", true});
                    model.push_back({s, false});
                    EXPECT_EQ(got, index);
                } else {
                    model.insert(model.begin() + index, {s, false});
                    EXPECT_EQ(got, index);
                }
            } else if (op < 55 && n > 0) {  // remove, pop or shift
                // Three ways to take an item out, told apart by op: any index below 45, the last
                // below 50, otherwise the first.
                int index = op < 45 ? pick(n) : (op < 50 ? n - 1 : 0);
                const char *got = op < 45   ? QLIBCSzListRemove(l.Get(), index)
                                  : op < 50 ? QLIBCSzListPop(l.Get())
                                            : QLIBCSzListShift(l.Get());
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(got, model[static_cast<size_t>(index)].text);
                model.erase(model.begin() + index);
            } else if (op < 75 && n > 0) {  // set
                int index = pick(n);
                int got = QLIBCSzListSet(l.Addr(), index, s.c_str());
                ASSERT_GE(got, 0);
                if (mode != QLIBC_SZLIST_UNSORTED) {
                    model.erase(model.begin() + index);
                    insertSorted(s);
                    // Among equal items the list may answer another index than the model's, so the
                    // text at that index is compared and not the index.
                    EXPECT_EQ(model[static_cast<size_t>(got)].text, s);
                } else {
                    model[static_cast<size_t>(index)] = {s, false};
                    EXPECT_EQ(got, index);
                }
            } else if (op < 90 && n > 0) {  // find an item that is there
                // The text may come from a filler. Find must then answer -1, unless a real empty
                // string is in the list too.
                const std::string &wanted = model[static_cast<size_t>(pick(n))].text;
                int got = QLIBCSzListFind(l.Get(), wanted.c_str());
                auto it = std::find_if(model.begin(), model.end(), [&](const Entry &e) {
                    return !e.fFiller && e.text == wanted;
                });
                if (it == model.end()) {
                    EXPECT_EQ(got, -1);
                } else {
                    ASSERT_GE(got, 0);
                    // Which of several equal items is found is left open; its text has to match.
                    EXPECT_EQ(model[static_cast<size_t>(got)].text, wanted);
                }
            } else if (op < 96) {  // sort, or back to unsorted
                // Switches between the two modes. An empty list also comes here for op 40 to 89,
                // since the branches above need an item.
                int newMode =
                    mode == QLIBC_SZLIST_UNSORTED ? QLIBC_SZLIST_SORT_BYTE : QLIBC_SZLIST_UNSORTED;
                ASSERT_EQ(QLIBCSzListSort(l.Get(), newMode), 0);
                if (mode == QLIBC_SZLIST_UNSORTED) {
                    // Only an unsorted list can hold fillers, and sorting drops them. On the way
                    // back to unsorted the items stay as they are.
                    std::erase_if(model, [](const Entry &e) { return e.fFiller; });
                    std::stable_sort(
                        model.begin(), model.end(),
                        [](const Entry &a, const Entry &b) { return a.text < b.text; });
                }
                mode = newMode;
            } else if (op == 99) {
                QLIBCSzListRemoveAll(l.Get());
                model.clear();
            }
            // The whole list is compared after each step, so a failure points to the operation
            // that caused it. The sizes come first, as the loop below indexes both.
            ASSERT_EQ(l->nItem, static_cast<int>(model.size()));
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(QLIBCSzListGet(l.Get(), static_cast<int>(i)), model[i].text) << i;
                ASSERT_EQ(l->offItem[i] == l->offEmpty, model[i].fFiller) << i;
            }
            // An ASSERT inside ExpectSound leaves only that function; this wrapper makes it end
            // the test as well.
            ASSERT_NO_FATAL_FAILURE(ExpectSound(l.Get()));
            if (l->cbSize != cbSizeBefore) {
                ++growths;
                EXPECT_EQ(l->cbSize % cbSizeBefore, 0);
                // One long string may need several doublings at once: from 512 to 2048 the ratio
                // is 4, and 4 & 3 is 0. A ratio of 3 would give 2 and fail.
                EXPECT_TRUE(((l->cbSize / cbSizeBefore) & (l->cbSize / cbSizeBefore - 1)) == 0)
                    << "growth doubles";
            }
            if (need >= 0) {
                // The block must grow exactly when the free bytes are fewer than needed: 16 free
                // for a need of 16 still fits. Steps that insert nothing keep need at -1 and are
                // not judged.
                EXPECT_EQ(l->cbSize != cbSizeBefore, cbFreeBefore < need) << step;
            }
        }
        // Makes sure the run really crossed the growth point several times; otherwise the check
        // above would prove little.
        EXPECT_GE(growths, 5);
    }
}
