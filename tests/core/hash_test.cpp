// The string hash: its hash function, probing with removed slots, the rebuild
// rule, slot order, and a model-based run of random operations. Slots and growth
// points are checked against values worked out by hand from the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/containers.h"

using testsupport::Keys;
using testsupport::OwnedHash;
using testsupport::OwnedList;
using Strings = std::vector<std::string>;

namespace {

bool NeverUsed(const QLIBSZHASHSLOT &s) {
    return s.key == nullptr && s.value == nullptr;
}

// What holds after every operation: the counts, the string area, and every key
// found again by the hash's own lookup, at its own slot.
void ExpectSound(const QLIBSZHASH *p) {
    int n = 0;
    const char *area = reinterpret_cast<const char *>(&p->slot[p->nSlot]);
    EXPECT_EQ(p->pStrNext, area + (p->cbData - p->cbFree));
    for (int i = 0; i < p->nSlot; ++i) {
        const char *key = p->slot[i].key;
        if (key == nullptr) continue;
        ++n;
        ASSERT_GE(key, area);
        ASSERT_LT(key, p->pStrNext);
        ASSERT_GE(p->slot[i].value, area);
        ASSERT_LT(p->slot[i].value, p->pStrNext);
        ASSERT_EQ(QLIBCSzHashGetValue(p, key), p->slot[i].value) << key << " unreachable";
    }
    EXPECT_EQ(n, p->nItem);
}

// The slot counts a hash goes through: 31, then 4 x n - 5.
constexpr int kSlotCounts[] = {31, 119, 471, 1879, 7511};

// 24 one-byte keys, then a 25th that grows the table to 119 slots. In 31 slots "A"
// (65) sits at 3, "a" to "v" (97 to 118) at 4 to 25, "\xb8" (184) at 29. Re-inserted in
// that order into 119 slots: "A" at 65, "a" to "v" at 97 to 118, "\xb8" (home 65) at 66,
// and then the new key "B" (home 66) at 67.
void GrowTo119(OwnedHash *h) {
    ASSERT_EQ(QLIBCSzHashSetValue(h->Addr(), "\xb8", "v"), 29);
    ASSERT_EQ(QLIBCSzHashSetValue(h->Addr(), "A", "v"), 3);
    for (char c = 'a'; c <= 'v'; ++c) {
        const char key[] = {c, '\0'};
        ASSERT_EQ(QLIBCSzHashSetValue(h->Addr(), key, "v"), c - 'a' + 4);
    }
    ASSERT_EQ((*h)->nSlot, 31);
    ASSERT_EQ(QLIBCSzHashSetValue(h->Addr(), "B", "v"), 67);
    ASSERT_EQ((*h)->nSlot, 119);
}

}  // namespace

// The hash of a key: its bytes as little-endian 32-bit words (the last one filled
// with zero bytes), summed modulo 2^32, modulo the slot count. In a hash with its
// home slot free a key lands there.
TEST(SzHash, HashOfAKeyGivesItsHomeSlot) {
    const struct {
        const char *name;
        const char *key;
        int in31, in119;
    } cases[] = {
        // 0
        {"empty key", "", 0, 0},
        // 0x23 = 35
        {"one byte", "#", 4, 35},
        // 0x00636261 = 6513249 = 31 x 210104 + 25 = 119 x 54733 + 22
        {"three bytes", "abc", 25, 22},
        // 0x64636261 = 1684234849: 2^24, 2^16, 2^8 are 16, 2, 8 modulo 31 and 1, 86,
        // 18 modulo 119, so 100x16 + 99x2 + 98x8 + 97 = 2679 = 31 x 86 + 13 and
        // 100 + 99x86 + 98x18 + 97 = 10475 = 119 x 88 + 3
        {"one word, little-endian", "abcd", 13, 3},
        // 0x64636261 + 0x68676665 + 0x69 = 0xcccac92f: 204x16 + 202x2 + 201x8 + 47 = 5323
        // = 31 x 171 + 22; 204 + 202x86 + 201x18 + 47 = 21241 = 119 x 178 + 59
        {"two words and a partial one", "abcdefghi", 22, 59},
        // 128 unsigned (a signed byte would give 2^32 - 128, that is 0 modulo 31)
        {"a byte above 0x7f counts unsigned", "\x80", 4, 9},
        // 2^32 - 1: 2^32 is 4 modulo 31 and 18 modulo 119
        {"the largest word", "\xff\xff\xff\xff", 3, 17},
        // 0xffffffff + 1 wraps to 0 (2^32 itself would give 4 and 18)
        {"the sum wraps at 2^32", "\xff\xff\xff\xff\x01", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedHash fresh;
        EXPECT_EQ(QLIBCSzHashSetValue(fresh.Addr(), c.key, "x"), c.in31);
        EXPECT_STREQ(QLIBCSzHashGetValue(fresh.Get(), c.key), "x");
        OwnedHash grown;
        ASSERT_NO_FATAL_FAILURE(GrowTo119(&grown));
        EXPECT_EQ(QLIBCSzHashSetValue(grown.Addr(), c.key, "x"), c.in119);
        EXPECT_STREQ(QLIBCSzHashGetValue(grown.Get(), c.key), "x");
    }
}

TEST(SzHash, HashFunctionAndNewBlock) {
    OwnedHash h;
    EXPECT_EQ(h->nSlot, 31);
    EXPECT_EQ(h->cbData, 512);
    EXPECT_EQ(h->cbFree, 512);
    EXPECT_EQ(h->nItem, 0);
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(NeverUsed(h->slot[i]));

    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "abc", "1"), 25);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "abcd", "2"), 13);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "", ""), 0) << "the empty key hashes to 0";
    EXPECT_STREQ(QLIBCSzHashGetValue(h.Get(), ""), "");
    EXPECT_EQ(h->cbFree, 512 - 6 - 7 - 2);
    // Bytes above 0x7f count as unsigned: 0xff 0xff 0xff 0xff is 2^32 - 1, 3 of 31.
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "\xff\xff\xff\xff", "x"), 3);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "abcdefghi", "x"), 22);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), nullptr, "x"), -1);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "k", nullptr), -1);
    EXPECT_EQ(QLIBCSzHashGetValue(h.Get(), nullptr), nullptr);
    EXPECT_EQ(QLIBCSzHashGetValue(h.Get(), "ABC"), nullptr) << "case counts";

    OwnedHash big(4000);
    EXPECT_EQ(big->cbData, 4000);
}

TEST(SzHash, ProbeChainsRemovedSlotsAndSlotOrder) {
    // "a", "#" and "B" all hash to 4 of 31.
    OwnedHash h;
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "a", "1"), 4);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "#", "2"), 5);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "B", "3"), 6);
    EXPECT_STREQ(QLIBCSzHashRemoveKey(h.Get(), "#"), "2");
    EXPECT_EQ(h->slot[5].key, nullptr);
    EXPECT_NE(h->slot[5].value, nullptr) << "a removed slot keeps its value";
    EXPECT_STREQ(QLIBCSzHashGetValue(h.Get(), "B"), "3") << "found behind the removed slot";
    EXPECT_EQ(QLIBCSzHashRemoveKey(h.Get(), "#"), nullptr);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "#", "4"), 5) << "the removed slot is reused";

    // A removed home slot is not reused: the key lands further on and the order changes.
    ASSERT_NE(QLIBCSzHashRemoveKey(h.Get(), "a"), nullptr);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "a", "5"), 7);
    EXPECT_EQ(Keys(h.Get()), (Strings{"#", "B", "a"}));

    OwnedList keys;
    EXPECT_EQ(QLIBCSzHashEnumKey(h.Get(), keys.Addr()), 3);
    EXPECT_EQ(testsupport::Items(keys.Get()), (Strings{"#", "B", "a"}));
    EXPECT_EQ(QLIBCSzHashEnumKey(h.Get(), nullptr), 3);
    EXPECT_EQ(QLIBCSzHashEnumKey(nullptr, nullptr), -1);

    // After removing everything the area is reused; only the new keys are listed.
    QLIBCSzHashRemoveAll(h.Get());
    EXPECT_EQ(h->nItem, 0);
    EXPECT_EQ(h->cbFree, h->cbData);
    EXPECT_EQ(QLIBCSzHashEnumKey(h.Get(), keys.Addr()), 0);
    EXPECT_EQ(keys->nItem, 3) << "an empty hash leaves the list alone";
    EXPECT_EQ(QLIBCSzHashGetValue(h.Get(), "B"), nullptr);
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "B", "6"), 5) << "home 4 is a removed slot: not reused";
    EXPECT_EQ(Keys(h.Get()), (Strings{"B"}));
    QLIBCSzHashRemoveAll(nullptr);
}

TEST(SzHash, RebuildRuleAndSlotOrderAfterRebuild) {
    // 24 keys keep the 31 slots; the 25th finds 7 free slots of 31, below a quarter,
    // and the table grows to 4 x 31 - 5 = 119. The 96 bytes of strings leave room in
    // the string area (cbFree > need), so it keeps its size.
    OwnedHash h;
    ASSERT_NO_FATAL_FAILURE(GrowTo119(&h));
    EXPECT_EQ(h->cbData, 512);
    EXPECT_EQ(h->nItem, 25);
    // Slot order after the rebuild: the old slots re-inserted in their order ("A" at 3
    // before "\xb8" at 29, though "\xb8" was set first), then the new key.
    Strings expected = {"A", "\xb8", "B"};
    for (char c = 'a'; c <= 'v'; ++c) expected.push_back(std::string(1, c));
    EXPECT_EQ(Keys(h.Get()), expected);
    ASSERT_NO_FATAL_FAILURE(ExpectSound(h.Get()));

    // A shorter value stays in place; a longer one in a full area moves the block.
    OwnedHash v;
    int slot = QLIBCSzHashSetValue(v.Addr(), "k", std::string(400, 'x').c_str());
    char *pValue = QLIBCSzHashGetValue(v.Get(), "k");
    QLIBSZHASH *pBlock = v.Get();
    EXPECT_EQ(QLIBCSzHashSetValue(v.Addr(), "k", "short"), slot);
    EXPECT_EQ(v.Get(), pBlock);
    EXPECT_EQ(QLIBCSzHashGetValue(v.Get(), "k"), pValue);
    EXPECT_STREQ(pValue, "short");
    ASSERT_EQ(QLIBCSzHashSetValue(v.Addr(), "k", std::string(200, 'y').c_str()), slot);
    EXPECT_NE(v.Get(), pBlock) << "the block moved and the caller's pointer followed";
    // need 201 + cbData 512 + 30 free slots x (512 / 1 item) = 16073.
    EXPECT_EQ(v->cbData, 16073);
    EXPECT_EQ(QLIBCSzHashGetValue(v.Get(), "k"), std::string(200, 'y'));

    // A value taken from the hash itself survives the rebuild it causes.
    OwnedHash self;
    ASSERT_GE(QLIBCSzHashSetValue(self.Addr(), "a", std::string(300, 'z').c_str()), 0);
    ASSERT_GE(QLIBCSzHashSetValue(self.Addr(), "b", QLIBCSzHashGetValue(self.Get(), "a")), 0);
    EXPECT_EQ(QLIBCSzHashGetValue(self.Get(), "b"), std::string(300, 'z'));
}

// The growth points of the slot table: a key is stored into a table with fewer than
// a quarter of its slots free only after the table grows to 4 x n - 5. So 31 slots
// hold 24 keys (7 free: 28 < 31), 119 hold 90 (29 free: 116 < 119; 30 free: 120),
// 471 hold 354 (117 free: 468 < 471; 118: 472) and 1879 hold 1410 (469 free: 1876 <
// 1879; 470: 1880).
TEST(SzHash, SlotTableGrowthPoints) {
    const struct {
        int slots, keysHeld, grown;
    } points[] = {{31, 24, 119}, {119, 90, 471}, {471, 354, 1879}, {1879, 1410, 7511}};
    OwnedHash h(64 * 1024);
    int stored = 0;
    for (const auto &p : points) {
        SCOPED_TRACE(p.slots);
        ASSERT_EQ(h->nSlot, p.slots);
        for (; stored < p.keysHeld; ++stored) {
            std::string key = "k" + std::to_string(stored);
            ASSERT_GE(QLIBCSzHashSetValue(h.Addr(), key.c_str(), "v"), 0);
            ASSERT_EQ(h->nSlot, p.slots) << "after " << stored + 1 << " keys";
        }
        std::string next = "k" + std::to_string(stored++);
        ASSERT_GE(QLIBCSzHashSetValue(h.Addr(), next.c_str(), "v"), 0);
        EXPECT_EQ(h->nSlot, p.grown);
    }
    // A value replaced in place never grows the table, however full it is.
    ASSERT_GE(QLIBCSzHashSetValue(h.Addr(), "k0", "w"), 0);
    EXPECT_EQ(h->nSlot, 7511);
    ASSERT_NO_FATAL_FAILURE(ExpectSound(h.Get()));
}

// Random operations against std::map: every value, every removal and the key count
// agree with the model, through several rebuilds, each of which gives the table
// one of the slot counts and never shrinks it or its string area.
TEST(SzHash, ModelBasedRandomOperations) {
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        OwnedHash h;
        std::map<std::string, std::string> model;
        int rebuilds = 0;
        for (int step = 0; step < 4000; ++step) {
            int pool = step < 2000 ? 3000 : 200;  // grow first, then churn
            std::string key = "k" + std::to_string(pick(pool));
            int op = pick(100);
            if (op < 60) {
                std::string value(static_cast<size_t>(pick(10) == 0 ? pick(600) : pick(12)), 'v');
                auto it = model.find(key);
                bool fInPlace = it != model.end() && value.size() <= it->second.size();
                QLIBSZHASH *pBefore = h.Get();
                int nSlot = h->nSlot, cbData = h->cbData;
                int got = QLIBCSzHashSetValue(h.Addr(), key.c_str(), value.c_str());
                ASSERT_GE(got, 0);
                ASSERT_STREQ(h->slot[got].key, key.c_str());
                ASSERT_STREQ(h->slot[got].value, value.c_str());
                if (fInPlace) {
                    EXPECT_EQ(h.Get(), pBefore) << "a value that fits stays in place";
                }
                if (h.Get() != pBefore) {
                    ++rebuilds;
                    EXPECT_NE(std::find(std::begin(kSlotCounts), std::end(kSlotCounts), h->nSlot),
                              std::end(kSlotCounts));
                    EXPECT_GE(h->nSlot, nSlot);
                    EXPECT_GE(h->cbData, cbData);
                }
                model[key] = value;
            } else if (op < 85) {
                char *got = QLIBCSzHashRemoveKey(h.Get(), key.c_str());
                auto it = model.find(key);
                if (it == model.end()) {
                    EXPECT_EQ(got, nullptr);
                } else {
                    ASSERT_NE(got, nullptr);
                    EXPECT_EQ(got, it->second);
                    model.erase(it);
                }
            } else if (op < 99) {
                char *got = QLIBCSzHashGetValue(h.Get(), key.c_str());
                auto it = model.find(key);
                if (it == model.end()) {
                    EXPECT_EQ(got, nullptr);
                } else {
                    EXPECT_EQ(got, it->second);
                }
            } else if (pick(4) == 0) {
                QLIBCSzHashRemoveAll(h.Get());
                model.clear();
            }
            ASSERT_EQ(h->nItem, static_cast<int>(model.size()));
            ASSERT_NO_FATAL_FAILURE(ExpectSound(h.Get()));
        }
        for (const auto &[key, value] : model)
            EXPECT_EQ(QLIBCSzHashGetValue(h.Get(), key.c_str()), value);
        EXPECT_EQ(QLIBCSzHashEnumKey(h.Get(), nullptr), static_cast<int>(model.size()));
        EXPECT_GE(h->nSlot, 1879);
        EXPECT_GE(rebuilds, 5);
    }
}
