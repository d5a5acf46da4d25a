// The ASCII fast path of the caseless comparison. ICU upper-cases an ASCII byte to
// an ASCII byte, and the collator gives most ASCII characters a primary weight of
// their own; where two texts first differ in two such characters, those weights
// alone decide, whatever follows. A table made once from the collator itself says
// which bytes these are and in what order their weights stand.
#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

namespace qlibc::unicode {
namespace {

struct AsciiTable {
    uint8_t fold[256];  // the ICU upper-case form of an ASCII byte; other bytes as they are
    uint8_t rank[256];  // order of the primary weights of the folded forms; 0: not decided here
    bool joins[256];    // part of a contraction: a rest never starts just after it
};

// The ASCII units of the collator's contractions: every unit joins; a
// contraction of two ASCII units takes its units out of the fast path.
void MarkContractions(const UCollator *pColl, AsciiTable *t, bool *pBanned) {
    UErrorCode status = U_ZERO_ERROR;
    USet *contractions = uset_openEmpty();
    USet *expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(pColl, contractions, expansions, true, &status);
    if (U_FAILURE(status)) {
        for (int c = 0; c < 128; ++c) pBanned[c] = true;
    } else {
        UChar text[64];
        for (int32_t i = 0, n = uset_getItemCount(contractions); i < n; ++i) {
            UChar32 first = 0, last = 0;
            UErrorCode itemStatus = U_ZERO_ERROR;
            int32_t len = uset_getItem(contractions, i, &first, &last, text, 64, &itemStatus);
            if (U_FAILURE(itemStatus) || len > 64) {
                for (int c = 0; c < 128; ++c) pBanned[c] = true;
                continue;
            }
            if (len == 0) {  // a range of single code points
                for (UChar32 c = first; c <= last && c < 128; ++c) pBanned[c] = true;
                continue;
            }
            int ascii = 0;
            for (int32_t k = 0; k < len; ++k) ascii += text[k] < 128;
            for (int32_t k = 0; k < len; ++k) {
                if (text[k] >= 128) continue;
                t->joins[text[k]] = true;
                if (ascii > 1) pBanned[text[k]] = true;
            }
        }
        for (int c = 1; c < 128; ++c)
            if (uset_contains(expansions, c)) pBanned[c] = true;
    }
    uset_close(contractions);
    uset_close(expansions);
}

AsciiTable Build() {
    AsciiTable t{};
    for (int b = 0; b < 256; ++b) t.fold[b] = static_cast<uint8_t>(b);
    UErrorCode status = U_ZERO_ERROR;
    UCollator *pPrimary = ucol_open(CurrentLocale(), &status);
    if (U_FAILURE(status) || pPrimary == nullptr) {
        if (pPrimary != nullptr) ucol_close(pPrimary);
        return t;  // no fast path: every comparison goes to ICU
    }
    // Primary strength: two characters that differ only in case or accents would
    // not decide where they stand.
    ucol_setStrength(pPrimary, UCOL_PRIMARY);
    for (int c = 1; c < 128; ++c) {
        UChar in = static_cast<UChar>(c), out[4];
        UErrorCode upStatus = U_ZERO_ERROR;
        int32_t n = u_strToUpper(out, 4, &in, 1, CurrentLocale(), &upStatus);
        if (U_SUCCESS(upStatus) && n == 1 && out[0] < 128) t.fold[c] = static_cast<uint8_t>(out[0]);
    }
    bool banned[128] = {};
    MarkContractions(pPrimary, &t, banned);
    std::vector<UChar> chars;
    for (int c = 1; c < 128; ++c) {
        if (t.fold[c] != c || banned[c]) continue;
        UChar u = static_cast<UChar>(c);
        // Ignorable characters (most control bytes) have no weight to decide by.
        if (ucol_strcoll(pPrimary, &u, 1, nullptr, 0) == UCOL_EQUAL) continue;
        chars.push_back(u);
    }
    auto cmp = [pPrimary](UChar a, UChar b) { return ucol_strcoll(pPrimary, &a, 1, &b, 1); };
    std::stable_sort(chars.begin(), chars.end(),
                     [&cmp](UChar a, UChar b) { return cmp(a, b) == UCOL_LESS; });
    int next = 1;
    for (size_t i = 0; i < chars.size(); ++i) {
        // Characters of one weight stay out: a later byte would decide between them.
        bool shared = (i > 0 && cmp(chars[i - 1], chars[i]) == UCOL_EQUAL) ||
                      (i + 1 < chars.size() && cmp(chars[i], chars[i + 1]) == UCOL_EQUAL);
        if (!shared) t.rank[chars[i]] = static_cast<uint8_t>(next++);
    }
    ucol_close(pPrimary);
    for (int c = 1; c < 128; ++c) {
        t.rank[c] = t.rank[t.fold[c]];
        t.joins[c] = t.joins[c] || t.joins[t.fold[c]];
    }
    return t;
}

const AsciiTable &Table() {
    static const AsciiTable table = Build();
    return table;
}

// Whether n bytes are all ASCII, 8 at a time (the last word overlaps the one before).
bool IsAscii(const unsigned char *p, size_t n) {
    uint64_t all = 0, word;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        memcpy(&word, p + i, 8);
        all |= word;
    }
    if (i < n && n >= 8) {
        memcpy(&word, p + n - 8, 8);
        all |= word;
    } else {
        for (; i < n; ++i) all |= p[i];
    }
    return (all & 0x8080808080808080ULL) == 0;
}

// Whether a text is well-formed UTF-8 as ICU's conversion takes it: no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsUTF8(const unsigned char *p) {
    const size_t n = strlen(reinterpret_cast<const char *>(p));
    if (IsAscii(p, n)) return true;
    size_t i = 0;
    while (i < n) {
        unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range depends on the first; the others are 80..BF.
        unsigned lo = 0x80, hi = 0xBF;
        size_t len;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

}  // namespace

int AsciiCaseCmp(const char *sz1, const char *sz2, bool fValid, size_t *pFrom) {
    const AsciiTable &t = Table();
    const auto *a = reinterpret_cast<const unsigned char *>(sz1);
    const auto *b = reinterpret_cast<const unsigned char *>(sz2);
    size_t i = 0;
    // The common run: ASCII bytes with the same upper-case form give the same weights.
    while (a[i] != 0 && a[i] < 0x80 && t.fold[a[i]] == t.fold[b[i]]) ++i;
    unsigned ca = a[i], cb = b[i];
    if (ca == 0 && cb == 0) return 0;
    bool decides = ca < 0x80 && cb < 0x80 && (ca == 0 || t.rank[ca] != 0) &&
                   (cb == 0 || t.rank[cb] != 0) &&
                   // a contraction would go on into the non-ASCII byte after it
                   !(t.joins[ca] && a[i + 1] >= 0x80) && !(t.joins[cb] && b[i + 1] >= 0x80) &&
                   (fValid || (IsUTF8(a + i) && IsUTF8(b + i)));
    if (decides) return (ca == 0 ? 0 : t.rank[ca]) < (cb == 0 ? 0 : t.rank[cb]) ? -1 : 1;
    // A contraction that starts in the common run must reach ICU whole.
    while (i > 0 && t.joins[a[i - 1]]) --i;
    *pFrom = i;
    return kUndecided;
}

namespace {

// ICU's upper-case form of every code point below U+0800 (one or two UTF-8 bytes),
// up to three units; a length of 0 where it is longer or cannot be had.
struct UpperForm {
    uint8_t len;
    UChar units[3];
};

std::vector<UpperForm> BuildUpperForms() {
    std::vector<UpperForm> forms(0x800);
    for (UChar c = 1; c < 0x800; ++c) {
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = u_strToUpper(out, 4, &c, 1, CurrentLocale(), &status);
        if (U_FAILURE(status) || n < 1 || n > 3) continue;
        forms[c].len = static_cast<uint8_t>(n);
        for (int32_t k = 0; k < n; ++k) forms[c].units[k] = out[k];
    }
    return forms;
}

const std::vector<UpperForm> &UpperForms() {
    static const std::vector<UpperForm> forms = BuildUpperForms();
    return forms;
}

}  // namespace

bool UpperAscii(std::string_view text, char *out) {
    const std::vector<UpperForm> &forms = UpperForms();
    for (unsigned char c : text)
        if (c == 0 || c >= 0x80 || forms[c].len != 1 || forms[c].units[0] >= 0x80) return false;
    for (unsigned char c : text) *out++ = static_cast<char>(forms[c].units[0]);
    return true;
}

bool UpperShortForms(const char *sz, U16Buf *pOut) {
    const std::vector<UpperForm> &forms = UpperForms();
    const auto *p = reinterpret_cast<const unsigned char *>(sz);
    const size_t n = strlen(sz);
    // Each character of one or two bytes gives at most three units.
    if (!pOut->Reserve(2 * n + 1)) return false;
    UChar *out = pOut->Data();
    size_t len = 0;
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        if (c >= 0x80) {
            // Other forms, and text that is not UTF-8, are ICU's to convert.
            if (c < 0xC2 || c > 0xDF || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return false;
            c = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            ++i;
        }
        ++i;
        const UpperForm &f = forms[c];
        if (f.len == 0) return false;
        for (int k = 0; k < f.len; ++k) out[len++] = f.units[k];
    }
    out[len] = 0;
    pOut->SetLength(static_cast<int>(len));
    return true;
}

int CaseCmpICU(const char *sz1, const char *sz2) {
    // Upper-casing first makes texts that differ only in case equal at every strength.
    U16Buf up1, up2;
    if (!UpperFromUTF8(sz1, &up1)) return -2;
    if (!UpperFromUTF8(sz2, &up2)) return -2;
    return Collate(up1, up2);
}

}  // namespace qlibc::unicode
