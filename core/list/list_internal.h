// Helpers shared by the string-list operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/qlibc.h"

namespace qlibc::szlist {

constexpr int kHeader = 24;  // six 32-bit words
constexpr int kItem = 4;     // one 32-bit offset per item
constexpr int kMinSize = 512;
static_assert(offsetof(QLIBSZLIST, offItem) == kHeader);
static_assert(sizeof(QLIBSZLIST::offItem[0]) == kItem);

inline const char *At(const QLIBSZLIST *p, uint32_t off) {
    return reinterpret_cast<const char *>(p) + off;
}
inline char *At(QLIBSZLIST *p, uint32_t off) {
    return reinterpret_cast<char *>(p) + off;
}
inline const char *Item(const QLIBSZLIST *p, int i) {
    return At(p, p->offItem[i]);
}
inline bool IsFiller(const QLIBSZLIST *p, int i) {
    return p->offItem[i] == p->offEmpty;
}
inline bool IsKept(int mode) {
    return mode == QLIBC_SZLIST_SORT_BYTE || mode == QLIBC_SZLIST_SORT_CASE;
}
// The free space always lies between the item table and the lowest string.
inline void Recount(QLIBSZLIST *p) {
    p->cbFree = static_cast<int>(p->offStrFloor) - kHeader - kItem * p->nItem;
}
// Whether sz points into the block, which a growth would free under it.
inline bool Inside(const QLIBSZLIST *p, const void *sz) {
    auto *b = reinterpret_cast<const char *>(p);
    auto *s = static_cast<const char *>(sz);
    return s >= b && s < b + p->cbSize;
}

// The order of a kept list: the sign of strcmp, or the caseless comparison (-2 on failure).
int Compare(int mode, const char *a, const char *b);

// Bisection over a kept list: the index of an equal item (*pfFound true) or the
// insertion point. A failed caseless comparison ends it as not found.
int Bisect(const QLIBSZLIST *p, const char *sz, int mode, bool *pfFound);

// Copies a string below the lowest string; the room is there. Its offset.
// An empty string never takes the shared empty byte itself: an item at that
// offset is a filler.
uint32_t Store(QLIBSZLIST *p, const char *sz, size_t len);

// A copy of the list in a block of cbSize bytes, its strings packed anew from
// the top in item order; NULL with 0x0200.
QLIBSZLIST *Repack(const QLIBSZLIST *p, int64_t cbSize);

// Makes room for cbFixed more table bytes and cbStr string bytes (lengths plus
// NULs; fFirstEmpty when the first string to store is empty), doubling the block
// as often as needed in one reallocation; *pp follows the block. 0, or -1 (0x0200).
int Reserve(QLIBSZLIST **pp, int64_t cbFixed, int64_t cbStr, bool fFirstEmpty);

// Appends a string as a new last item without looking at the sort mode.
int Append(QLIBSZLIST **pp, const char *sz);

// A string that stays valid while the list it may point into moves.
class StableString {
  public:
    StableString(const QLIBSZLIST *p, const char *sz);
    ~StableString();
    StableString(const StableString &) = delete;
    StableString &operator=(const StableString &) = delete;
    const char *Get() const { return sz_; }  // NULL (0x0200 recorded) when the copy failed

  private:
    const char *sz_;
    char *copy_ = nullptr;
};

// One item of a union's or intersection's result: taken from the first list or the other.
struct Pick {
    bool fOther;
    int index;
};
// Rewrites *pp as the picks say (items of the other list are copied in). 0, or -1.
int ApplyInPlace(QLIBSZLIST **pp, const QLIBSZLIST *pOther, const std::vector<Pick> &picks);
// A new list of the picks, at least cbInitial bytes, with the given sort mode; NULL on failure.
QLIBSZLIST *BuildNew(const QLIBSZLIST *pFirst, const QLIBSZLIST *pOther,
                     const std::vector<Pick> &picks, int64_t cbInitial, int mode);
// Bytes in use: the block less its free space.
inline int64_t UsedBytes(const QLIBSZLIST *p) {
    return int64_t{p->cbSize} - p->cbFree;
}

}  // namespace qlibc::szlist

// The argument checks of union and intersection, given the first list as the call
// spells it (`*ppList` or `pList`); a macro, so that a failure records the calling
// module's own file and line.
#define QLIBC_SZLIST_SET_OP_ARGS_OK(list, pOther)                        \
    (QLIBC_CHECK_ARG((list) != nullptr, "((void *)0) != " #list) &&      \
     QLIBC_CHECK_ARG((pOther) != nullptr, "((void *)0) != pOther") &&    \
     QLIBC_CHECK_ARG(!::qlibc::szlist::IsKept((list)->sortMode) ||       \
                         !::qlibc::szlist::IsKept((pOther)->sortMode) || \
                         (list)->sortMode == (pOther)->sortMode,         \
                     "(" #list ")->sortMode == pOther->sortMode"))
