// Conversions shared by the Unicode operations and the caselessly ordered lists.
#pragma once

#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/qlibc.h"

namespace qlibc::unicode {

// The current locale: ICU's root locale; nothing in the system changes it.
const char *CurrentLocale();

// QLIBCUnicodeOpenCollator within the library: a direct call, without the
// exported function's indirection, for the comparisons that ask every time.
UCollator *Collator();

// A UTF-16 working buffer. Short texts stay in the inline array, so that a
// caseless comparison of two names costs no allocation.
class U16Buf {
  public:
    U16Buf() = default;
    ~U16Buf();
    U16Buf(const U16Buf &) = delete;
    U16Buf &operator=(const U16Buf &) = delete;

    // Room for at least nUnits units; false with 0x0200 (also for a count beyond int).
    bool Reserve(size_t nUnits);
    UChar *Data() { return p_; }
    const UChar *Data() const { return p_; }
    int Capacity() const { return cap_; }
    int Length() const { return len_; }
    void SetLength(int n) { len_ = n; }

  private:
    UChar small_[128];
    UChar *p_ = small_;
    int cap_ = 128;
    int len_ = 0;
};

// UTF-8 to UTF-16 (2n+1 units for n bytes); false with 0x8000 for text that is
// not UTF-8, 0x0200 without memory.
bool FromUTF8(const char *sz, U16Buf *pOut);
// Upper-cases under the current locale (2m+1 units for m); false with 0x8000 or 0x0200.
bool Upper(const U16Buf &in, U16Buf *pOut);
// Both steps: the upper-cased UTF-16 form of a UTF-8 text.
bool UpperFromUTF8(const char *sz, U16Buf *pOut);

// The upper-cased form that the caseless order collates (UpperShortForms, else
// UpperFromUTF8): false with 0x8000 or 0x0200.
bool CaseForm(const char *sz, U16Buf *pUp);

// The collation key of a text's upper-cased form: comparing two keys bytewise
// gives the caseless comparison's order. False (code recorded) on failure.
bool CaseKey(const char *sz, std::string *pKey);

// Compares two upper-cased forms with the collator: -1, 0 or 1; -2 on failure.
int Collate(const U16Buf &a, const U16Buf &b);

// The caseless comparison through ICU alone: both texts upper-cased, then collated.
// -1, 0 or 1; -2 on failure (0x8000 for a text that is not UTF-8). The collator must
// be open.
int CaseCmpICU(const char *sz1, const char *sz2);

// The upper-cased UTF-16 form of a text of one- and two-byte UTF-8 characters alone
// (ASCII, Latin, Greek, Cyrillic ...), as UpperFromUTF8 gives it, from a table that
// ICU filled once; false for any other text (or without memory), for UpperFromUTF8.
bool UpperShortForms(const char *sz, U16Buf *pOut);

// The UTF-8 upper-cased form of an ASCII text whose every byte has one ASCII
// byte as its form (UpperShortForms' table), written into out (text.size()
// bytes); false, with nothing written, for any other text.
bool UpperAscii(std::string_view text, char *out);

// What AsciiCaseCmp gives when the ASCII bytes alone do not decide.
inline constexpr int kUndecided = 2;

// The caseless order of two texts as far as their ASCII bytes decide it, equal to
// CaseCmpICU wherever it decides: -1, 0 or 1, or kUndecided with *pFrom the offset
// (the same in both texts, after a common ASCII run) from which CaseCmpICU of the
// two rests gives the order. fValid: both texts are known to be UTF-8; without it,
// a text that is not well-formed UTF-8 after the common run is left undecided, so
// that CaseCmpICU fails on it as ICU alone would. The collator must be open.
int AsciiCaseCmp(const char *sz1, const char *sz2, bool fValid, size_t *pFrom);

// The byte of a prefix key from which its weights no longer decide.
inline constexpr uint8_t kPrefixOpen = 0xFF;

// The primary weights of the upper-cased form of a UTF-8 text's first characters,
// one byte each for eight weights, the first in the highest byte: 0 for the end,
// and kPrefixOpen from the first character whose weights do not decide alone on.
// Where two keys first differ in a byte that is kPrefixOpen in neither, the keys'
// order is the caseless comparison's (CaseCmpICU's) of the two texts, both UTF-8,
// as AsciiCaseCmp's is where it decides; elsewhere the key says nothing.
uint64_t AsciiPrefixKey(const char *sz);

}  // namespace qlibc::unicode
