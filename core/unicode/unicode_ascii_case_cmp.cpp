// The ASCII fast path of the caseless comparison. ICU upper-cases an ASCII byte to
// an ASCII byte, and the collator gives most ASCII characters a primary weight of
// their own; where two texts first differ in two such characters, those weights
// alone decide, whatever follows. The same holds for the characters of two bytes
// whose upper-case form has one such weight alone (É weighs as E), where two that
// weigh alike pass as the run does. A table made once from the collator itself
// says which characters these are and in what order their weights stand.
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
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
    // The common run's keys of the first and the second text's bytes: the folded
    // form of an ASCII byte but NUL in both; NUL and the other bytes apart in each,
    // so that the run stops at them.
    uint16_t runA[256], runB[256];
    // What the first differing bytes weigh: 0 for the end, the rank, else kOpen.
    uint8_t weight[256];
    // The characters of two UTF-8 bytes (below U+0800), indexed by code point:
    // what the first differing ones weigh (the rank of the ASCII character whose
    // primary weight their upper-case form has alone, else kOpen), and the one
    // unit of their upper-case form where two of the same form have the same
    // weights and the run may go on past them (no contraction, no combining
    // class); 0 where it may not.
    uint8_t weight2[0x800];
    uint16_t steady2[0x800];
};
constexpr uint8_t kOpen = 0xFF;

// The ASCII units of the collator's contractions: every unit joins; a
// contraction of two ASCII units takes its units out of the fast path. The
// units below U+0800 are marked in pJoins2.
void MarkContractions(const UCollator *pColl, AsciiTable *t, bool *pBanned, bool *pJoins2) {
    UErrorCode status = U_ZERO_ERROR;
    USet *contractions = uset_openEmpty();
    USet *expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(pColl, contractions, expansions, true, &status);
    if (U_FAILURE(status)) {
        for (int c = 0; c < 128; ++c) pBanned[c] = true;
        for (int c = 0; c < 0x800; ++c) pJoins2[c] = true;
    } else {
        UChar text[64];
        for (int32_t i = 0, n = uset_getItemCount(contractions); i < n; ++i) {
            UChar32 first = 0, last = 0;
            UErrorCode itemStatus = U_ZERO_ERROR;
            int32_t len = uset_getItem(contractions, i, &first, &last, text, 64, &itemStatus);
            if (U_FAILURE(itemStatus) || len > 64) {
                for (int c = 0; c < 128; ++c) pBanned[c] = true;
                for (int c = 0; c < 0x800; ++c) pJoins2[c] = true;
                continue;
            }
            if (len == 0) {  // a range of single code points
                for (UChar32 c = first; c <= last && c < 128; ++c) pBanned[c] = true;
                for (UChar32 c = first; c <= last && c < 0x800; ++c) pJoins2[c] = true;
                continue;
            }
            int ascii = 0;
            for (int32_t k = 0; k < len; ++k) ascii += text[k] < 128;
            for (int32_t k = 0; k < len; ++k) {
                if (text[k] < 0x800) pJoins2[text[k]] = true;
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

// The primary weights of one character, as the bytes of its sort key.
std::string PrimaryKey(const UCollator *pPrimary, UChar u) {
    uint8_t key[64];
    int32_t n = ucol_getSortKey(pPrimary, &u, 1, key, sizeof(key));
    return n > 0 && n <= static_cast<int32_t>(sizeof(key))
               ? std::string(reinterpret_cast<const char *>(key), static_cast<size_t>(n))
               : std::string();
}

// The two-byte characters' part of the table, from the ranks of the ASCII ones.
void Build2(const UCollator *pPrimary, const bool *joins2, AsciiTable *t) {
    std::map<std::string, uint8_t> rankOf;  // by primary key
    for (int c = 1; c < 128; ++c)
        if (t->rank[c] != 0 && t->fold[c] == c)
            rankOf[PrimaryKey(pPrimary, static_cast<UChar>(c))] = t->rank[c];
    for (int c = 0x80; c < 0x800; ++c) {
        UChar in = static_cast<UChar>(c), out[4];
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = u_strToUpper(out, 4, &in, 1, CurrentLocale(), &status);
        if (U_FAILURE(status) || n != 1 || out[0] >= 0x800) continue;
        const UChar up = out[0];
        // A mark that canonical order may move, or a part of a contraction,
        // takes its weights from its neighbours.
        if (joins2[c] || joins2[up] || u_getCombiningClass(c) != 0 ||
            u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0 ||
            u_getIntPropertyValue(up, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0)
            continue;
        t->steady2[c] = up;
        auto it = rankOf.find(PrimaryKey(pPrimary, up));
        if (it != rankOf.end()) t->weight2[c] = it->second;
    }
}

// The run's keys and the weights from the folds and ranks.
void SetRunsAndWeights(AsciiTable *t) {
    for (int c = 0; c < 256; ++c) {
        const bool ascii = c != 0 && c < 0x80;
        t->runA[c] = static_cast<uint16_t>(ascii ? t->fold[c] : 0x100 + c);
        t->runB[c] = static_cast<uint16_t>(ascii ? t->fold[c] : 0x200 + c);
        t->weight[c] = c == 0 ? 0 : ascii && t->rank[c] != 0 ? t->rank[c] : kOpen;
        if (c < 0x80) t->weight2[c] = t->weight[c];
    }
}

// Made once: kept out of line, so that the comparisons stay lean.
__attribute__((noinline)) AsciiTable Build() {
    AsciiTable t{};
    for (int b = 0; b < 256; ++b) t.fold[b] = static_cast<uint8_t>(b);
    std::fill(std::begin(t.weight2), std::end(t.weight2), kOpen);
    UErrorCode status = U_ZERO_ERROR;
    UCollator *pPrimary = ucol_open(CurrentLocale(), &status);
    if (U_FAILURE(status) || pPrimary == nullptr) {
        if (pPrimary != nullptr) ucol_close(pPrimary);
        SetRunsAndWeights(&t);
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
    bool joins2[0x800] = {};
    MarkContractions(pPrimary, &t, banned, joins2);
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
    Build2(pPrimary, joins2, &t);
    ucol_close(pPrimary);
    for (int c = 1; c < 128; ++c) {
        t.rank[c] = t.rank[t.fold[c]];
        t.joins[c] = t.joins[c] || t.joins[t.fold[c]];
    }
    SetRunsAndWeights(&t);
    return t;
}

// Inline in each comparison: a call a comparison costs more than the guard.
__attribute__((always_inline)) inline const AsciiTable &Table() {
    static const AsciiTable table = Build();
    return table;
}

#if defined(__SSE2__)
// Whether a text is ASCII up to its NUL, 16 bytes at a time. Most names end
// within 32 bytes: those are looked at in one go where the 32 bytes lie in one
// page, so that the branches go the same way every time. Else the loads are
// aligned, so they never cross into a page past the text. The bytes they take
// beyond the text's ends are masked out, and no sanitizer is to count them.
__attribute__((no_sanitize("address"))) inline bool AsciiUpToNul(const unsigned char *p) {
    const __m128i zero = _mm_setzero_si128();
    const auto at = reinterpret_cast<uintptr_t>(p);
    unsigned nul, high;
    if ((at & 4095) <= 4096 - 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16;
        high = static_cast<unsigned>(_mm_movemask_epi8(lo)) |
               static_cast<unsigned>(_mm_movemask_epi8(hi)) << 16;
        // Only the bytes before the first NUL count.
        if (nul != 0) return (high & (nul ^ (nul - 1))) == 0;
        if (high != 0) return false;
        p += 32;
    }
    const auto *block =
        reinterpret_cast<const __m128i *>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{15});
    const unsigned skip = static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 15);
    __m128i v = _mm_load_si128(block);
    // Bits for the bytes of the text only: those before it are dropped.
    nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) >> skip;
    high = static_cast<unsigned>(_mm_movemask_epi8(v)) >> skip;
    while (nul == 0) {
        if (high != 0) return false;
        v = _mm_load_si128(++block);
        nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        high = static_cast<unsigned>(_mm_movemask_epi8(v));
    }
    return (high & (nul ^ (nul - 1))) == 0;
}
#else
inline bool AsciiUpToNul(const unsigned char *p) {
    for (; *p != 0; ++p)
        if (*p >= 0x80) return false;
    return true;
}
#endif

// Whether a text is well-formed UTF-8 as ICU's conversion takes it: no overlong
// forms, no surrogates, nothing above U+10FFFF. Out of line: most names are
// ASCII, which AsciiUpToNul answers, and their comparison stays short.
__attribute__((noinline)) bool IsWellFormedUTF8(const unsigned char *p) {
    const size_t n = strlen(reinterpret_cast<const char *>(p));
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

inline bool IsUTF8(const unsigned char *p) {
    return AsciiUpToNul(p) || IsWellFormedUTF8(p);
}

// The character at p when it has one or two bytes: its code point and length.
bool ShortChar(const unsigned char *p, unsigned *pCode, size_t *pLen) {
    if (p[0] < 0x80) {
        *pCode = p[0];
        *pLen = 1;
        return true;
    }
    if (p[0] < 0xC2 || p[0] > 0xDF || (p[1] & 0xC0) != 0x80) return false;
    *pCode = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    *pLen = 2;
    return true;
}

// kUndecided, with the offset after the common run of i bytes from which ICU
// takes the rests: a contraction that starts in the run must reach ICU whole.
int Undecided(const AsciiTable &t, const unsigned char *a, size_t i, size_t *pFrom) {
    while (i > 0 && t.joins[a[i - 1]]) --i;
    *pFrom = i;
    return kUndecided;
}

}  // namespace

int AsciiCaseCmp(const char *sz1, const char *sz2, bool fValid, size_t *pFrom) {
    const AsciiTable &t = Table();
    const auto *a = reinterpret_cast<const unsigned char *>(sz1);
    const auto *b = reinterpret_cast<const unsigned char *>(sz2);
    size_t i = 0;
    // The common run: ASCII bytes with the same upper-case form give the same weights.
    while (t.runA[a[i]] == t.runB[b[i]]) ++i;
    const unsigned ca = a[i], cb = b[i];
    if ((ca | cb) == 0) return 0;
    if ((ca | cb) < 0x80) {
        // Two ASCII bytes apart, as most names are: their weights decide or nothing here.
        const unsigned wa = t.weight[ca], wb = t.weight[cb];
        if (wa != kOpen && wb != kOpen && wa != wb && !(t.joins[ca] && a[i + 1] >= 0x80) &&
            !(t.joins[cb] && b[i + 1] >= 0x80) && (fValid || (IsUTF8(a + i) && IsUTF8(b + i))))
            return wa < wb ? -1 : 1;
        return Undecided(t, a, i, pFrom);
    }
    // On, character by character, while the primary weights stay alike; the texts
    // may come apart in their offsets (a two-byte character of one weight as an
    // ASCII one).
    size_t ia = i, ib = i;
    bool tied = false;  // characters of one weight but other forms came before
    for (;;) {
        const unsigned da = a[ia], db = b[ib];
        unsigned xa, xb;
        size_t la, lb;
        if (!ShortChar(a + ia, &xa, &la) || !ShortChar(b + ib, &xb, &lb)) break;
        // The same upper-case form: the same weights at every strength.
        if (la == 1 && lb == 1
                ? t.runA[da] == t.runB[db]
                : la == 2 && lb == 2 && t.steady2[xa] != 0 && t.steady2[xa] == t.steady2[xb]) {
            ia += la;
            ib += lb;
            continue;
        }
        const unsigned wa = t.weight2[xa], wb = t.weight2[xb];
        // A contraction would go on into the non-ASCII byte after an ASCII unit.
        if (wa == kOpen || wb == kOpen || (la == 1 && t.joins[da] && a[ia + 1] >= 0x80) ||
            (lb == 1 && t.joins[db] && b[ib + 1] >= 0x80))
            break;
        if (wa == wb) {
            // Both ended: the same form throughout gives 0, a tie only ICU decides.
            if (wa == 0) {
                if (!tied) return 0;
                break;
            }
            tied = true;
            ia += la;
            ib += lb;
            continue;
        }
        // The first primary weights that differ decide, whatever follows.
        if (!fValid && !(IsUTF8(a + ia) && IsUTF8(b + ib))) break;
        return wa < wb ? -1 : 1;
    }
    return Undecided(t, a, i, pFrom);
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

uint64_t AsciiPrefixKey(const char *sz) {
    const AsciiTable &t = Table();
    const std::vector<UpperForm> &forms = UpperForms();
    const auto *p = reinterpret_cast<const unsigned char *>(sz);
    uint64_t key = 0;
    int shift = 56;
    while (shift >= 0) {
        unsigned x;
        size_t len;
        if (!ShortChar(p, &x, &len)) break;
        // An ASCII unit that a contraction may join to the non-ASCII byte after it
        // is left to the full comparison, as AsciiCaseCmp leaves it.
        const auto joinsOn = [&](unsigned u) { return t.joins[u] && p[len] >= 0x80; };
        if (t.weight2[x] != kOpen) {
            if (len == 1 && joinsOn(x)) break;
            key |= uint64_t{t.weight2[x]} << shift;
            if (x == 0) return key;  // the end weighs least: the bytes after it stay 0
            shift -= 8;
        } else {
            // A character whose upper-case form is ASCII units of a weight of their
            // own (ß as SS) weighs as those units.
            const UpperForm &f = forms[x];
            if (len != 2 || f.len < 2) break;
            bool fOwn = true;
            for (int k = 0; k < f.len; ++k)
                fOwn = fOwn && f.units[k] < 0x80 && t.weight[f.units[k]] != kOpen;
            if (!fOwn || joinsOn(f.units[f.len - 1])) break;
            for (int k = 0; k < f.len && shift >= 0; ++k, shift -= 8)
                key |= uint64_t{t.weight[f.units[k]]} << shift;
        }
        p += len;
    }
    // Open from the first character that does not decide alone on.
    return shift >= 0 ? key | (~uint64_t{0} >> (56 - shift)) : key;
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
