// Upper-casing, counting and caseless collation of UTF-8 text (ICU, root locale).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/qlibc.h"

namespace {

void ClearErr() {
    QLIBCErrSetEx(0, nullptr, 0);
}

struct CmpCase {
    const char *a;
    const char *b;
    int expected;
};

}  // namespace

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
