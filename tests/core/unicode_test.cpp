// Upper-casing, counting and caseless collation of UTF-8 text (ICU, root locale).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/log_capture.h"

using testsupport::ClearErr;

namespace {

struct CmpCase {
    const char *a;
    const char *b;
    int expected;
};

// The comparison as ICU alone gives it: both texts upper-cased under the root
// locale, then collated with the root collator's defaults; -2 for a text that is
// not UTF-8.
class IcuOnly {
  public:
    IcuOnly() {
        UErrorCode status = U_ZERO_ERROR;
        coll_ = ucol_open("", &status);
        EXPECT_TRUE(U_SUCCESS(status));
    }
    ~IcuOnly() { ucol_close(coll_); }
    int Compare(const std::string &a, const std::string &b) const {
        std::u16string ua, ub;
        if (!Upper(a, &ua) || !Upper(b, &ub)) return -2;
        switch (ucol_strcoll(coll_, ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                             static_cast<int32_t>(ub.size()))) {
            case UCOL_LESS:
                return -1;
            case UCOL_EQUAL:
                return 0;
            default:
                return 1;
        }
    }

  private:
    static bool Upper(const std::string &s, std::u16string *out) {
        std::u16string plain(2 * s.size() + 1, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8(plain.data(), static_cast<int32_t>(plain.size()), &n, s.data(),
                      static_cast<int32_t>(s.size()), &status);
        if (U_FAILURE(status)) return false;
        out->assign(3 * static_cast<size_t>(n) + 1, u'\0');
        int32_t m = u_strToUpper(out->data(), static_cast<int32_t>(out->size()), plain.data(), n,
                                 "", &status);
        if (U_FAILURE(status)) return false;
        out->resize(static_cast<size_t>(m));
        return true;
    }
    UCollator *coll_ = nullptr;
};

// Pieces of names that test every path of the ASCII fast path: ASCII of both cases,
// digits, blanks and punctuation, ignorable control bytes, the L that begins a
// contraction with the middle dot, accented Latin, final and other sigmas, sharp s,
// dotless and dotted i, a combining accent, and bytes that are not UTF-8.
const char *const kPieces[] = {
    "a", "A", "b", "B", "l", "L", "s", "S", "i", "I", "z", "0", "9", " ", "_", "-", ".", "\t",
    "\x01", "\x7f", "\xc2\xb7", "\xce\x87", "\xc3\xa9", "\xc3\x89", "e\xcc\x81", "\xcc\x81",
    "\xc3\x9f", "SS", "\xcf\x82", "\xcf\x83", "\xce\xa3", "\xc4\xb1", "\xc4\xb0", "\xce\x90",
    "\xe3\x83\xbc", "\xef\xac\x80", "\xc3", "\xff", "\xed\xa0\x80",
    // more forms that are not UTF-8, and rare ones that are
    "\xc0\xaf", "\xe0\x80\xaf", "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xf5\x80\x80\x80",
    "\xf0\x9f\x98\x80", "\xef\xbf\xbe", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", "\xe0\xa0\x80",
    // two-byte letters whose upper case is special: micro, y with diaeresis, iota subscript, ya
    "\xc2\xb5", "\xc3\xbf", "\xcd\x85", "\xd1\x8f", "\xc5\x89",
    // two-byte letters of an ASCII letter's primary weight (a with diaeresis, long s, which
    // upper-cases to ASCII), one of two (ae), and marks with and without one of their own
    "\xc3\xa4", "\xc3\x84", "\xc5\xbf", "\xc3\xa6", "\xcd\xa3", "\xcc\xa3"};

}  // namespace

TEST(Unicode, CaselessComparisonEqualsIcuAlone) {
    IcuOnly icu;
    const char *const table[] = {
        "",
        "a",
        "A",
        "ab",
        "AB",
        "abc",
        "l",
        "L",
        "l\xc2\xb7",
        "L\xc2\xb7l",
        "Lx",
        "L.",
        "caf\xc3\xa9",
        "CAF\xc3\x89",
        "cafe",
        "cafe\xcc\x81",
        "caff",
        "stra\xc3\x9f"
        "e",
        "STRASSE",
        "strasse",
        "strasf",
        "\xcf\x83\xcf\x82",
        "\xce\xa3\xce\xa3",
        "\xce\xa3",
        "\xc4\xb1",
        "I",
        "i",
        "\xc4\xb0",
        "\xc4\xb1x",
        "ix",
        "a\x01b",
        "ab\x01",
        "a\tb",
        "a b",
        "a_b",
        "a-b",
        "user10",
        "user9",
        "a\xc3",
        "a\xff",
        "\xc3",
        "b\xed\xa0\x80",
        "Ab\xc3",
        "AC",
        "\xe3\x83\xbc",
        "\xef\xac\x80",
        "FF",
        "\xce\x90",
    };
    for (const char *a : table) {
        for (const char *b : table) {
            SCOPED_TRACE(std::string(a) + " / " + b);
            EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(a, b), icu.Compare(a, b));
        }
    }
}

TEST(Unicode, CaselessComparisonEqualsIcuAloneOnRandomTexts) {
    IcuOnly icu;
    std::mt19937 rng(13);
    const size_t nPieces = sizeof(kPieces) / sizeof(kPieces[0]);
    auto randomText = [&](size_t maxPieces) {
        std::string s;
        for (size_t n = rng() % (maxPieces + 1); n > 0; --n) s += kPieces[rng() % nPieces];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        // A shared start makes the texts differ late, as neighbours in a sorted list do.
        std::string common = randomText(4);
        std::string a = common + randomText(3);
        std::string b = (rng() % 2 ? common : randomText(1)) + randomText(3);
        int expected = icu.Compare(a, b);
        ASSERT_EQ(QLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str()), expected) << a << " / " << b;
    }
}

namespace {

// Sorts the texts caselessly as a list and expects ICU's order alone: valid texts
// in the caseless order (equal ones as they came), then the others in byte order.
void ExpectCaselessSortAsIcuAlone(const std::vector<std::string> &texts) {
    IcuOnly icu;
    QLIBSZLIST *list = QLIBCSzListAlloc(0);
    for (const std::string &s : texts) ASSERT_GE(QLIBCSzListPush(&list, s.c_str()), 0);
    EXPECT_EQ(QLIBCSzListSort(list, QLIBC_SZLIST_SORT_CASE), -1) << "some texts are not UTF-8";
    std::vector<std::string> expected = texts;
    std::stable_sort(expected.begin(), expected.end(),
                     [&icu](const std::string &a, const std::string &b) {
                         int ca = icu.Compare(a, a), cb = icu.Compare(b, b);
                         if ((ca == -2) != (cb == -2)) return cb == -2;
                         if (ca == -2) return strcmp(a.c_str(), b.c_str()) < 0;
                         return icu.Compare(a, b) < 0;
                     });
    ASSERT_EQ(list->nItem, static_cast<int>(expected.size()));
    for (int i = 0; i < list->nItem; ++i)
        ASSERT_EQ(std::string(QLIBCSzListGet(list, i)), expected[static_cast<size_t>(i)]) << i;
    QLIBCSzListFree(list);
}

}  // namespace

TEST(Unicode, CaselessSortEqualsIcuAloneOrder) {
    std::mt19937 rng(31);
    const size_t nPieces = sizeof(kPieces) / sizeof(kPieces[0]);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        for (size_t n = 1 + rng() % 5; n > 0; --n) s += kPieces[rng() % nPieces];
        texts.push_back(s);
    }
    ExpectCaselessSortAsIcuAlone(texts);
}

TEST(Unicode, CaselessSortOfTextsThatShareLongStarts) {
    // Starts of up to a dozen characters, shared by many texts, so that neighbours
    // agree or part at every one of the first characters: ASCII, ß against SS,
    // letters of an ASCII letter's weight, a contraction and a combining mark.
    const char *const starters[] = {"a",         "A",        "s", "S",         "SS",
                                    "\xc3\x9f",  "\xc3\xa9", "E", "e\xcc\x81", "l",
                                    "L\xc2\xb7", "\xc5\xbf", "_", "0"};
    const size_t nStarters = sizeof(starters) / sizeof(starters[0]);
    const size_t nPieces = sizeof(kPieces) / sizeof(kPieces[0]);
    std::mt19937 rng(47);
    std::vector<std::string> starts;
    for (int i = 0; i < 60; ++i) {
        std::string s;
        for (size_t n = rng() % 13; n > 0; --n) s += starters[rng() % nStarters];
        starts.push_back(s);
    }
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string s = starts[rng() % starts.size()];
        for (size_t n = rng() % 4; n > 0; --n)
            s += rng() % 2 ? starters[rng() % nStarters] : kPieces[rng() % nPieces];
        texts.push_back(s);
    }
    ExpectCaselessSortAsIcuAlone(texts);
}

TEST(Unicode, CaselessComparisonOfTextsThatEndAtAPagesEnd) {
    // Each text ends at the last byte of a page whose next page cannot be read:
    // the comparison may look at no byte past a text's NUL across that end.
    IcuOnly icu;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *end = static_cast<char *>(map) + page;
    ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
    const std::string others[] = {"", "b", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh",
                                  "\xc3\xa9"};
    for (size_t len = 0; len <= 48; ++len) {
        for (const char *last : {"a", "\xc3\xa9", "\xff"}) {
            // len bytes of ASCII, the last character as given, then the NUL.
            std::string text = std::string(len, 'x') + last;
            char *at = end - text.size() - 1;
            memcpy(at, text.c_str(), text.size() + 1);
            for (const std::string &other : others) {
                SCOPED_TRACE(text + " / " + other);
                EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(at, other.c_str()), icu.Compare(text, other));
                EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(other.c_str(), at), icu.Compare(other, text));
            }
        }
    }
    munmap(map, 2 * page);
}

TEST(Unicode, CaselessComparison) {
    const CmpCase cases[] = {
        {"Share", "SHARE", 0}, {"apple", "Banana", -1}, {"Banana", "apple", 1},
        {"", "", 0},           {"", "a", -1},           {"straße", "STRASSE", 0},
        {"émile", "ÉMILE", 0}, {"emile", "émile", -1},  {"Ärger", "adam", 1},
        {"zoë", "Zebra", 1},   {"ΑΒΓ", "αβγ", 0},       {"user10", "user9", -1},
    };
    for (const CmpCase &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), c.expected);
    }
    ClearErr();
    EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"), -2);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    ClearErr();
    EXPECT_EQ(QLIBCUnicodeUTF8StrCaseCmp("a", "\xc3"), -2);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_UNICODE);

    const char *szLocale = nullptr;
    EXPECT_EQ(QLIBCUnicodeGetLocale(nullptr, &szLocale), 1);
    EXPECT_STREQ(szLocale, "");
    EXPECT_EQ(QLIBCUnicodeGetLocale(&szLocale, &szLocale), 1) << "forced check";
    EXPECT_NE(QLIBCUnicodeOpenCollator(), nullptr);
    EXPECT_EQ(QLIBCUnicodeOpenCollator(), QLIBCUnicodeOpenCollator()) << "one per process";
}

TEST(Unicode, UpperCasingAndCounting) {
    char out[64];
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("straße", out, sizeof(out)), 7) << "ß becomes SS";
    EXPECT_STREQ(out, "STRASSE");
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("émile", out, sizeof(out)), 6);
    EXPECT_STREQ(out, "ÉMILE");
    // Room equal to the length: no room for the NUL, so the output is empty.
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("abc", out, 3), 3);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("abc", nullptr, 0), 3) << "length only";
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
    // U+0390 upper-cases to three code points: more than twice the units.
    EXPECT_EQ(QLIBCUnicodeUTF8StrUpper("\u0390\u0390\u0390", out, sizeof(out)), 18);
    EXPECT_STREQ(out, "\u0399\u0308\u0301\u0399\u0308\u0301\u0399\u0308\u0301");

    EXPECT_EQ(QLIBCUnicodeUTF8StrCountChar("äöü"), 3);
    EXPECT_EQ(QLIBCUnicodeUTF8StrCountChar("a😀b"), 3) << "a surrogate pair is one code point";
    EXPECT_EQ(QLIBCUnicodeUTF8StrCountChar(""), 0);

    for (const char *bad : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        SCOPED_TRACE(bad);
        ClearErr();
        EXPECT_EQ(QLIBCUnicodeUTF8StrUpper(bad, out, sizeof(out)), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_UNICODE);
        ClearErr();
        EXPECT_EQ(QLIBCUnicodeUTF8StrCountChar(bad), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_UNICODE);
    }
}

TEST(Unicode, Utf16UpperGrowsTheCallersBuffer) {
    const UChar src[] = {u's', u't', u'r', u'a', 0x00DF, u'e', 0};
    auto *dest = static_cast<UChar *>(malloc(2 * sizeof(UChar)));
    EXPECT_EQ(QLIBCUnicodeUTF16StrUpper(src, &dest, 2), 7);
    EXPECT_EQ(std::u16string(dest), u"STRASSE");
    // A result that fills the buffer exactly still ends in a NUL.
    const UChar abc[] = {u'a', u'b', u'c', 0};
    auto *exact = static_cast<UChar *>(malloc(3 * sizeof(UChar)));
    EXPECT_EQ(QLIBCUnicodeUTF16StrUpper(abc, &exact, 3), 3);
    EXPECT_EQ(std::u16string(exact), u"ABC");
    free(exact);
    free(dest);
}
