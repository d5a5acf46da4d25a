// The key of a share's record that a share section's key stands for: Samba
// matches a parameter's name without regard to case or white space ("Path",
// "readlist", "READ LIST"). A build asks it for every line of smb.conf, so the
// common case, a key written as the record spells it, is told inline.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace drav::share {

namespace record_key {

// The keys a share's record carries, as the record spells them, each with the
// form Samba compares: lower case, no white space.
struct Known {
    std::string_view key, compact;
};
inline constexpr Known kKnown[] = {{"comment", "comment"},
                                   {"path", "path"},
                                   {"invalid users", "invalidusers"},
                                   {"forbidden", "forbidden"},
                                   {"write list", "writelist"},
                                   {"read list", "readlist"},
                                   {"guest ok", "guestok"},
                                   {"writeable", "writeable"},
                                   {"browseable", "browseable"},
                                   {"encryption", "encryption"},
                                   {"autodecrypt", "autodecrypt"},
                                   {"lenEncKey", "lenenckey"},
                                   {"fileindex", "fileindex"},
                                   {"mediaindex", "mediaindex"},
                                   {"edit dravacl", "editdravacl"},
                                   {"enable recycle bin", "enablerecyclebin"},
                                   {"recycle bin admin only", "recyclebinadminonly"},
                                   {"hide unreadable", "hideunreadable"},
                                   {"ftp disable list", "ftpdisablelist"},
                                   {"ftp disable modify", "ftpdisablemodify"},
                                   {"ftp disable download", "ftpdisabledownload"}};
inline constexpr size_t kCompactMax = 19;

// A key's length and first and last bytes, and its slot in a table of the
// known keys' indexes, in which each known key has a slot of its own.
constexpr uint32_t SignOf(std::string_view key) {
    return static_cast<uint32_t>(key.size()) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(key.front())) << 8 |
           static_cast<unsigned char>(key.back());
}
constexpr size_t SlotOf(uint32_t sign) {
    return (sign * 0xc2b2ae35u) >> 25;
}
// The bytes of a key at either end as one word each: its first and last eight,
// or four of a shorter key (every known key has four or more). Equal words and
// length tell equal keys of up to sixteen bytes.
struct Ends {
    uint64_t head, tail;
};
constexpr uint64_t WordAt(std::string_view key, size_t at, size_t n) {
    uint64_t w = 0;
    for (size_t i = n; i-- > 0;) w = w << 8 | static_cast<unsigned char>(key[at + i]);
    return w;
}
constexpr Ends EndsOf(std::string_view key) {
    const size_t n = key.size() >= 8 ? 8 : 4;
    return {WordAt(key, 0, n), WordAt(key, key.size() - n, n)};
}
// The same words read from a key's bytes in memory.
static_assert(std::endian::native == std::endian::little, "the words are read little-endian");
inline Ends EndsRead(std::string_view key) {
    if (key.size() >= 8) {
        uint64_t head, tail;
        memcpy(&head, key.data(), 8);
        memcpy(&tail, key.data() + key.size() - 8, 8);
        return {head, tail};
    }
    uint32_t head, tail;
    memcpy(&head, key.data(), 4);
    memcpy(&tail, key.data() + key.size() - 4, 4);
    return {head, tail};
}

inline constexpr size_t kCount = std::size(kKnown);
inline constexpr std::array<Ends, kCount> kEnds = [] {
    std::array<Ends, kCount> ends{};
    for (size_t i = 0; i < kCount; ++i) ends[i] = EndsOf(kKnown[i].key);
    return ends;
}();
inline constexpr std::array<int8_t, 128> kSlots = [] {
    std::array<int8_t, 128> slots{};
    slots.fill(-1);
    for (size_t i = 0; i < kCount; ++i)
        slots[SlotOf(SignOf(kKnown[i].key))] = static_cast<int8_t>(i);
    return slots;
}();
static_assert(
    [] {
        size_t n = 0;
        for (int8_t i : kSlots) n += i >= 0 ? 1 : 0;
        return n == kCount;
    }(),
    "each known key has a slot of its own");

// The index of a known key that the code names; a name not among them does
// not compile. Each key's text is a literal's: it ends in a NUL.
consteval size_t IndexOf(std::string_view key) {
    for (size_t i = 0; i < kCount; ++i)
        if (kKnown[i].key == key) return i;
    throw "not a key of the record";
}

// A key written otherwise, compared as Samba compares names: the index of
// the known key it stands for, or -1.
int IndexOfCompact(std::string_view key);

// The index of the known key spelt exactly so, or -1: a few compares.
inline int IndexOfSpelt(std::string_view key) {
    if (key.empty()) return -1;
    if (const int i = kSlots[SlotOf(SignOf(key))]; i >= 0 && kKnown[i].key.size() == key.size()) {
        const Ends ends = EndsRead(key);
        if (ends.head == kEnds[i].head && ends.tail == kEnds[i].tail &&
            (key.size() <= 16 || kKnown[i].key == key))
            return i;
    }
    return -1;
}

}  // namespace record_key

// The index in record_key::kKnown of the key a share section's key stands
// for, or -1 when it stands for none.
inline int RecordKeyIndex(std::string_view key) {
    using namespace record_key;
    if (key.empty()) return -1;
    // Most keys are written as the record spells them: a few compares tell.
    const int i = IndexOfSpelt(key);
    return i >= 0 ? i : IndexOfCompact(key);
}

}  // namespace drav::share
