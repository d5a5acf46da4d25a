// The string hash: its hash function, probing with removed slots, the rebuild
// rule, slot order, and a model-based run of random operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// The hash as the stored files' order depends on it: little-endian 32-bit
// words of the key, zero-filled, summed modulo 2^32.
int Hash(const std::string &key, int nSlot) {
    uint32_t sum = 0;
    for (size_t i = 0; i < key.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4 && i + k < key.size(); ++k)
            word |= uint32_t{static_cast<unsigned char>(key[i + k])} << (8 * k);
        sum += word;
    }
    return static_cast<int>(sum % static_cast<uint32_t>(nSlot));
}

bool NeverUsed(const QLIBSZHASHSLOT &s) {
    return s.key == nullptr && s.value == nullptr;
}

// The slot a new key takes when the block stays: its home when never used,
// else the first keyless slot met after it before a never-used one.
int ExpectedPlace(const QLIBSZHASH *p, const std::string &key) {
    int h = Hash(key, p->nSlot);
    if (NeverUsed(p->slot[h])) return h;
    int remembered = -1;
    for (int k = 1; k < p->nSlot; ++k) {
        int i = (h + k) % p->nSlot;
        if (p->slot[i].key != nullptr) continue;
        if (remembered < 0) remembered = i;
        if (p->slot[i].value == nullptr) break;
    }
    return remembered;
}

// What holds after every operation: the counts, the string area, and every key
// reachable from its home without crossing a never-used slot.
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
        for (int j = Hash(key, p->nSlot); j != i; j = (j + 1) % p->nSlot)
            ASSERT_FALSE(NeverUsed(p->slot[j])) << key << " unreachable";
    }
    EXPECT_EQ(n, p->nItem);
}

}  // namespace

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
    // Bytes above 0x7f count as unsigned: 0xff 0xff 0xff 0xff is 2^32 - 1.
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "\xff\xff\xff\xff", "x"), Hash("\xff\xff\xff\xff", 31));
    EXPECT_EQ(QLIBCSzHashSetValue(h.Addr(), "abcdefghi", "x"), Hash("abcdefghi", 31));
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
    OwnedHash h;
    for (int i = 0; i < 24; ++i) {
        std::string key = "key" + std::to_string(i);
        ASSERT_GE(QLIBCSzHashSetValue(h.Addr(), key.c_str(), "v"), 0);
    }
    EXPECT_EQ(h->nSlot, 31) << "24 keys fit 31 slots";
    Strings before = Keys(h.Get());
    // The 25th key: 7 free slots of 31 are below a quarter; 4 * 31 - 5 = 119. The
    // string area has room (cbFree > need), so it keeps its size.
    int cbData = h->cbData;
    ASSERT_GE(QLIBCSzHashSetValue(h.Addr(), "key24", "v"), 0);
    EXPECT_EQ(h->nSlot, 119);
    EXPECT_EQ(h->cbData, cbData);
    // Slot order after a rebuild: the old slots re-inserted in their order, then the new key.
    std::vector<std::string> table(119);
    before.push_back("key24");
    for (const std::string &key : before) {
        int i = Hash(key, 119);
        while (!table[static_cast<size_t>(i)].empty()) i = (i + 1) % 119;
        table[static_cast<size_t>(i)] = key;
    }
    Strings expected;
    for (const std::string &key : table)
        if (!key.empty()) expected.push_back(key);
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
    // need 201 + cbData 512 + 30 free slots x (512 / 1).
    EXPECT_EQ(v->cbData, 201 + 512 + 30 * 512);
    EXPECT_EQ(QLIBCSzHashGetValue(v.Get(), "k"), std::string(200, 'y'));

    // A value taken from the hash itself survives the rebuild it causes.
    OwnedHash self;
    ASSERT_GE(QLIBCSzHashSetValue(self.Addr(), "a", std::string(300, 'z').c_str()), 0);
    ASSERT_GE(QLIBCSzHashSetValue(self.Addr(), "b", QLIBCSzHashGetValue(self.Get(), "a")), 0);
    EXPECT_EQ(QLIBCSzHashGetValue(self.Get(), "b"), std::string(300, 'z'));
}

// Random operations against std::map, with the exact place of every new key,
// the rebuild points (slot count and string-area size) and tombstone reuse.
TEST(SzHash, ModelBasedRandomOperations) {
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        OwnedHash h;
        std::map<std::string, std::string> model;
        int rebuilds = 0, reusedTombstones = 0;
        for (int step = 0; step < 4000; ++step) {
            int pool = step < 2000 ? 3000 : 200;  // grow first, then churn
            std::string key = "k" + std::to_string(pick(pool));
            int op = pick(100);
            if (op < 60) {
                std::string value(static_cast<size_t>(pick(10) == 0 ? pick(600) : pick(12)), 'v');
                auto it = model.find(key);
                bool fPresent = it != model.end();
                bool fInPlace = fPresent && value.size() <= it->second.size();
                int64_t need = static_cast<int64_t>(value.size()) + 1 +
                               (fPresent ? 0 : static_cast<int64_t>(key.size()) + 1);
                int nSlot = h->nSlot, nItem = h->nItem, cbData = h->cbData, cbFree = h->cbFree;
                int expectedSlots = 4 * (nSlot - nItem) < nSlot ? 4 * nSlot - 5 : nSlot;
                int64_t expectedData =
                    cbFree > need
                        ? cbData
                        : need + cbData + int64_t{nSlot - nItem} * (nItem ? cbData / nItem : need);
                bool fRebuild = !fInPlace && (expectedSlots != nSlot || cbFree <= need);
                int expectedPlace = fPresent || fRebuild ? -1 : ExpectedPlace(h.Get(), key);
                if (expectedPlace >= 0 && h->slot[expectedPlace].value != nullptr)
                    ++reusedTombstones;
                QLIBSZHASH *pBefore = h.Get();
                int got = QLIBCSzHashSetValue(h.Addr(), key.c_str(), value.c_str());
                ASSERT_GE(got, 0);
                ASSERT_STREQ(h->slot[got].key, key.c_str());
                if (fRebuild) {
                    ++rebuilds;
                    EXPECT_NE(h.Get(), pBefore);
                    EXPECT_EQ(h->nSlot, expectedSlots);
                    EXPECT_EQ(h->cbData, expectedData);
                } else {
                    EXPECT_EQ(h.Get(), pBefore);
                    if (expectedPlace >= 0) {
                        EXPECT_EQ(got, expectedPlace);
                    }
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
        EXPECT_GT(reusedTombstones, 0);
    }
}
