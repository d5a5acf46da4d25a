// Packed string lists stored as record-database values.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "support/bdb_records.h"
#include "support/containers.h"
#include "support/files.h"

using testsupport::BdbGet;
using testsupport::Items;
using testsupport::PutWord;
using testsupport::Word;

namespace {

// The length comes from the string object, so zero bytes inside the block count and damaged values
// reach the check at their exact size. A non-null result belongs to the caller, who frees it with
// QLIBCSzListFree.
QLIBSZLIST *Unpack(const std::string &v) {
    return QLIBCListDBUnpack(v.data(), static_cast<int>(v.size()));
}

}  // namespace

TEST(ListDb, PackAndUnpackKeepItemsOrderModeAndFreeSpace) {
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    ASSERT_NE(list, nullptr);
    for (const char *s : {"c", "a", "b"}) ASSERT_GE(QLIBCSzListPush(&list, s), 0);
    // The items went in as c, a, b, so an alphabetical result below can only come from the sort.
    ASSERT_EQ(QLIBCSzListSort(list, QLIBC_SZLIST_SORT_BYTE), 0);

    void *packed = QLIBCListDBPack(list, list->cbSize);
    ASSERT_NE(packed, nullptr);
    // Copied by explicit length because the block holds zero bytes. The packed buffer is separate
    // from the list and is released with free.
    std::string v(static_cast<char *>(packed), static_cast<size_t>(list->cbSize));
    free(packed);
    // The stored layout: six header words, the item offsets, the strings at the end.
    EXPECT_EQ(Word(v, 0), 512u);
    EXPECT_EQ(Word(v, 4), 3u);
    EXPECT_EQ(Word(v, 8), static_cast<uint32_t>(list->cbFree));
    EXPECT_EQ(Word(v, 12), static_cast<uint32_t>(QLIBC_SZLIST_SORT_BYTE));
    // The empty string is the block's last byte, 512 - 1 = 511. The string stored highest shares
    // it as its terminator, so three two-byte strings start at 506, 508 and 510.
    EXPECT_EQ(Word(v, 20), 511u);
    EXPECT_EQ(Word(v, 16), 512u - 6);  // three strings of two bytes
    // Free space is the gap between the offset table and the lowest string: 506 - 24 - 12 = 470.
    EXPECT_EQ(Word(v, 8), Word(v, 16) - 24 - 3 * 4);
    for (int k = 0; k < 3; k++) {
        // Offsets count from the start of the block, and the table follows item order, not the
        // order in which the strings were stored.
        uint32_t off = Word(v, 24 + 4 * static_cast<size_t>(k));
        EXPECT_EQ(std::string(v.c_str() + off), std::string(1, static_cast<char>('a' + k)));
    }
    EXPECT_EQ(v.back(), '\0');

    QLIBSZLIST *back = Unpack(v);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, list);
    EXPECT_EQ(Items(back), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(back->sortMode, QLIBC_SZLIST_SORT_BYTE);
    EXPECT_EQ(back->cbFree, list->cbFree);
    EXPECT_EQ(back->cbSize, 512);
    // An ordinary list: it keeps its order and grows.
    ASSERT_GE(QLIBCSzListPush(&back, "ab"), 0);
    for (int i = 0; i < 200; i++)
        ASSERT_GE(QLIBCSzListPush(&back, ("item" + std::to_string(i)).c_str()), 0);
    // Byte order puts "ab" between "a" and "b". Every "item..." string sorts after "c", so index 1
    // stays put only if the sort mode survived unpacking.
    EXPECT_EQ(QLIBCSzListGet(back, 1), std::string("ab"));
    // The 200 items need 60 + 630 + 800 = 1490 bytes with their terminators, which cannot fit in
    // 512.
    EXPECT_GT(back->cbSize, 512);
    QLIBCSzListFree(back);
    QLIBCSzListFree(list);
}

TEST(ListDb, StoredUnderTheUpperCasedNameAsTheWholeBlock) {
    QLIBBDB *db = QLIBCBdbOpen("/tmp/lists.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    ASSERT_NE(list, nullptr);
    // Pushes until the block first grows, so the stored value is larger than the initial
    // allocation.
    for (int i = 0; list->cbSize < 1024; i++)
        ASSERT_GE(QLIBCSzListPush(&list, ("member" + std::to_string(i)).c_str()), 0);
    ASSERT_EQ(list->cbSize, 1024);
    // A filler item stays a filler.
    int n = list->nItem;
    // Inserting two places past the end leaves items n and n + 1 as fillers. The size must stay at
    // 1024, since the comparisons below rely on it.
    ASSERT_EQ(QLIBCSzListInsert(&list, n + 2, "after fillers"), n + 2);
    ASSERT_EQ(list->cbSize, 1024);

    ASSERT_EQ(QLIBCListDBSet(db, "members", list), 0);
    ASSERT_EQ(QLIBCListDBSetEx(db, "Caf\xc3\xa9", list, 0), 0);
    std::string v;
    // The key is the marker, seven letters and the terminator: 1 + 7 + 1 = 9. The explicit count
    // keeps the terminator in the string.
    ASSERT_TRUE(BdbGet(db, std::string("#MEMBERS", 9), &v));  // 9 bytes with the NUL
    EXPECT_EQ(v.size(), 1024u);
    // The free space in the middle is stored too, byte for byte.
    EXPECT_EQ(v, std::string(reinterpret_cast<char *>(list), 1024));
    ASSERT_TRUE(BdbGet(db, std::string("CAF\xc3\x89", 6), &v));  // no marker
    QLIBSZLIST *back = Unpack(v);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Items(back), Items(list));
    // Fillers have no string of their own; both point at the shared empty string.
    EXPECT_EQ(back->offItem[n], back->offEmpty);
    EXPECT_EQ(back->offItem[n + 1], back->offEmpty);
    EXPECT_STREQ(QLIBCSzListGet(back, n), "");
    QLIBCSzListFree(back);

    // A second store replaces the first.
    QLIBCSzListRemoveAll(list);
    ASSERT_GE(QLIBCSzListPush(&list, "only"), 0);
    // The name is already in upper case here, yet it must reach the same record as "members" did.
    ASSERT_EQ(QLIBCListDBSet(db, "MEMBERS", list), 0);
    ASSERT_TRUE(BdbGet(db, std::string("#MEMBERS", 9), &v));
    back = Unpack(v);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Items(back), std::vector<std::string>{"only"});
    QLIBCSzListFree(back);

    // A name whose upper case is longer in UTF-8 does not fit its key.
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCListDBSet(db, "\xc8\xbf", list), -1);  // U+023F, 3 bytes upper-cased
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    for (auto call :
         std::vector<std::function<int()>>{[&] { return QLIBCListDBSet(nullptr, "x", list); },
                                           [&] { return QLIBCListDBSet(db, nullptr, list); },
                                           [&] { return QLIBCListDBSetEx(db, "x", nullptr, 1); }}) {
        // Cleared before each call, so that an error left by the previous one cannot satisfy the
        // check.
        QLIBCErrSet(0);
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    }
    QLIBCSzListFree(list);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

// A value read back is checked before it becomes a list: no offset may lead
// outside the block.
TEST(ListDb, DamagedValuesAreRefused) {
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    ASSERT_NE(list, nullptr);
    for (const char *s : {"one", "two", "three"}) ASSERT_GE(QLIBCSzListPush(&list, s), 0);
    const std::string good(reinterpret_cast<char *>(list), 512);
    // The undamaged block must be accepted first; otherwise the refusals below would prove nothing
    // about the damage.
    QLIBSZLIST *ok = Unpack(good);
    ASSERT_NE(ok, nullptr);
    QLIBCSzListFree(ok);

    // Each case spoils a fresh copy of the good block. The strings take 4 + 4 + 6 = 14 bytes, so
    // they start at 498 and the free space is 498 - 24 - 12 = 462. An item count of 200 would need
    // a table ending at 824, and an item offset of 24 points into the table itself.
    struct Case {
        const char *what;
        std::function<void(std::string *)> damage;
    } cases[] = {
        {"shorter than its size", [](std::string *v) { v->resize(511); }},
        {"longer than its size", [](std::string *v) { v->push_back('\0'); }},
        {"header only in part", [](std::string *v) { v->resize(20); }},
        {"too many items", [](std::string *v) { PutWord(v, 4, 200); }},
        {"negative items", [](std::string *v) { PutWord(v, 4, 0xFFFFFFFF); }},
        {"free space off", [](std::string *v) { PutWord(v, 8, Word(*v, 8) + 4); }},
        {"unknown sort mode", [](std::string *v) { PutWord(v, 12, 7); }},
        {"string floor outside", [](std::string *v) { PutWord(v, 16, 4096); }},
        {"empty string elsewhere", [](std::string *v) { PutWord(v, 20, 100); }},
        {"last byte not 0", [](std::string *v) { v->back() = 'x'; }},
        {"item past the end", [](std::string *v) { PutWord(v, 24, 512); }},
        {"item in the table", [](std::string *v) { PutWord(v, 28, 24); }},
        {"item far away", [](std::string *v) { PutWord(v, 32, 0x7FFFFFF0); }},
    };
    for (const auto &c : cases) {
        std::string v = good;
        c.damage(&v);
        QLIBCErrSet(0);
        QLIBSZLIST *p = v.empty() ? nullptr : Unpack(v);
        EXPECT_EQ(p, nullptr) << c.what;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT) << c.what;
        QLIBCSzListFree(p);
    }
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCListDBUnpack(nullptr, 512), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCListDBUnpack(good.data(), 0), nullptr);
    // Packing needs the list's own size: any other would read past the block or cut it.
    QLIBCErrSet(0);
    // The list's block is 512 bytes, so 1024 does not match it.
    EXPECT_EQ(QLIBCListDBPack(list, 1024), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCListDBPack(list, 0), nullptr);
    EXPECT_EQ(QLIBCListDBPack(nullptr, 512), nullptr);
    QLIBCSzListFree(list);
}
