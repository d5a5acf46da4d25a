// String operations and the growth of heap buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/paths.h"
#include "core/cxx/text.h"
#include "core/qlibc.h"
#include "support/containers.h"
#include "support/log_capture.h"

using testsupport::ClearErr;
using testsupport::Items;
using testsupport::OwnedList;
using Strings = std::vector<std::string>;

namespace {

struct TrimCase {
    std::string in;
    std::string out;
};

}  // namespace

TEST(Str, TrimSpace) {
    // Outer blanks go first, then one pair of quotes: ""x"" keeps its inner pair, a quote without
    // a partner stays, and blanks inside the quotes are kept.
    const TrimCase cases[] = {
        {"  \"a b\"  ", "a b"}, {"\"", "\""},   {"\"\"", ""},
        {" \t\r\n ", ""},       {"", ""},       {"\t key \n", "key"},
        {"\"\"x\"\"", "\"x\""}, {"\"a", "\"a"}, {"\" a \"", " a "},
    };
    for (const TrimCase &c : cases) {
        SCOPED_TRACE(c.in);
        std::string inPlace = c.in;
        EXPECT_EQ(QLIBCStrTrimSpace(inPlace.data(), nullptr), static_cast<int>(c.out.size()));
        EXPECT_STREQ(inPlace.c_str(), c.out.c_str());
        std::string src = c.in;
        // Room for the whole input and its NUL; the X filling would show up in the comparison
        // below if the result were not terminated.
        std::vector<char> out(src.size() + 1, 'X');
        EXPECT_EQ(QLIBCStrTrimSpace(src.data(), out.data()), static_cast<int>(c.out.size()));
        EXPECT_STREQ(out.data(), c.out.c_str());
        EXPECT_EQ(src, c.in) << "the input stays when an output is given";
    }
}

TEST(Str, ReplaceRemoveLowerEscapeAndDecode) {
    char s[16] = "abcb";
    // Without an output buffer the text is changed in place, so the size given is that of s
    // itself.
    EXPECT_EQ(QLIBCStrReplace(s, "b", "xx", nullptr, sizeof(s)), 1);
    EXPECT_STREQ(s, "axxcb") << "first occurrence only";
    char out[16];
    // Nothing found returns 0, yet the output still receives the unchanged text.
    EXPECT_EQ(QLIBCStrReplace(s, "z", "y", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "axxcb");
    EXPECT_EQ(QLIBCStrReplace(s, "", "<", nullptr, sizeof(s)), 1);
    EXPECT_STREQ(s, "<axxcb") << "an empty old part matches at the start";
    EXPECT_EQ(QLIBCStrRemove(s, "xx", out, 5), 1) << "room S - O + N + 1 = 5";
    EXPECT_STREQ(out, "<acb");
    // The room is tested before the search, whether or not the part occurs.
    ClearErr();
    EXPECT_EQ(QLIBCStrReplace(s, "q", "yy", out, 7), -1) << "needs 6 - 1 + 2 + 1";
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);

    char upper[] = "MiXeD 123 \xc3\x84";
    char lower[32];
    // The return value is the buffer that was written: the output when one is given, otherwise the
    // input, changed in place.
    EXPECT_EQ(QLIBCStrCaseLower(upper, 0, lower, sizeof(lower)), lower);
    EXPECT_STREQ(lower, "mixed 123 \xc3\x84") << "the C locale changes A to Z only";
    EXPECT_EQ(QLIBCStrCaseLower(upper, 0, nullptr, 0), upper);
    EXPECT_STREQ(upper, "mixed 123 \xc3\x84");

    char esc[8] = "zzzzzzz";
    EXPECT_EQ(QLIBCStrEscapeAll("ab", esc, 5), 0);
    EXPECT_STREQ(esc, "\\a\\b");
    // The full result needs four characters and a NUL. With room for 4, the pair for b no longer
    // fits, and no lone backslash is left behind.
    EXPECT_EQ(QLIBCStrEscapeAll("ab", esc, 4), -1);
    EXPECT_STREQ(esc, "\\a") << "the escaped part that fitted";

    char dec[16];
    // A semicolon is the escape character here: ";," stands for a colon and ";;" for one
    // semicolon, so seven bytes become five.
    EXPECT_EQ(QLIBCStrDecodeColon("a;,b;;c", dec, sizeof(dec)), 5);
    EXPECT_STREQ(dec, "a:b;c");
    // A semicolon followed by something else ends the decoding. The result is what came before it,
    // one byte here, and not an error; the same holds for a semicolon at the very end.
    EXPECT_EQ(QLIBCStrDecodeColon("a;xb", dec, sizeof(dec)), 1);
    EXPECT_STREQ(dec, "a");
    EXPECT_EQ(QLIBCStrDecodeColon("ab;", dec, sizeof(dec)), 2);
}

TEST(Str, SplittingOntoLists) {
    OwnedList l;
    // The list is passed by address because adding an item may move it.
    EXPECT_EQ(QLIBCStrSep("a,,b", ",", l.Addr()), 3);
    EXPECT_EQ(Items(l.Get()), (Strings{"a", "", "b"}));
    QLIBCSzListRemoveAll(l.Get());
    // Unlike QLIBCStrSep above, QLIBCStrTok drops empty fields, so the same text gives 2 items
    // instead of 3.
    EXPECT_EQ(QLIBCStrTok("a,,b", ",", l.Addr()), 2);
    // Each character of the second argument is a delimiter. The return value counts the items
    // added by this call, 2, while the list now holds 4.
    EXPECT_EQ(QLIBCStrTok(",; a;b ,", ",; ", l.Addr()), 2);
    EXPECT_EQ(Items(l.Get()), (Strings{"a", "b", "a", "b"}));
    EXPECT_EQ(QLIBCStrSep("", ",", l.Addr()), 1) << "one empty field";

    // Splitting an item of the list itself: the list moves while it is split.
    OwnedList self;
    // The item is 601 bytes long, and the text to be split lies inside the list that receives the
    // parts. Index 0 stays the whole item, so the second part is found at index 2.
    ASSERT_EQ(
        QLIBCSzListPush(self.Addr(), std::string(300, 'x').append(",").append(300, 'y').c_str()),
        0);
    EXPECT_EQ(QLIBCStrSep(QLIBCSzListGet(self.Get(), 0), ",", self.Addr()), 2);
    EXPECT_EQ(Items(self.Get())[2], std::string(300, 'y'));

    OwnedList pair;
    EXPECT_EQ(QLIBCStrSepPair("  key \t=  \"v a l\"  ", pair.Addr()), 0);
    EXPECT_EQ(QLIBCStrSepPair("k2=", pair.Addr()), 0);
    // Only the first equals sign separates; later ones belong to the value.
    EXPECT_EQ(QLIBCStrSepPair("k3=a=b", pair.Addr()), 0);
    EXPECT_EQ(Items(pair.Get()), (Strings{"key", "v a l", "k2", "", "k3", "a=b"}));

    char text[] = ",,one,,two,";
    char *cursor = text;
    EXPECT_STREQ(QLIBCStrTokNext(&cursor, ","), "one");
    EXPECT_STREQ(QLIBCStrTokNext(&cursor, ","), "two");
    // The comma at the end yields no empty token, and a cursor that has run out can be used again.
    EXPECT_EQ(QLIBCStrTokNext(&cursor, ","), nullptr);
    EXPECT_EQ(QLIBCStrTokNext(&cursor, ","), nullptr);
    EXPECT_EQ(QLIBCStrTokNext(nullptr, ","), nullptr);
}

TEST(Str, GrowableBuffers) {
    char *buf = nullptr;
    int cb = 0;
    // A null buffer with size 0 is the valid start; the function allocates and records the size in
    // cb.
    ASSERT_EQ(QLIBCStrCat(&buf, &cb, "0123456789"), 0);
    EXPECT_EQ(cb, 1024);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(std::string(buf + 11, buf + 1024), std::string(1013, '\0')) << "zeroed";
    ASSERT_EQ(QLIBCStrCat(&buf, &cb, std::string(1013, 'f').c_str()), 0);
    EXPECT_EQ(cb, 1024) << "1023 bytes and the NUL fit";
    // The buffer grows by the length of the added text plus one, but by at least 1024: 1024 + 2001
    // = 3025 here, and 3025 + 1024 for the single h that no longer fits below.
    ASSERT_EQ(QLIBCStrCat(&buf, &cb, std::string(2000, 'g').c_str()), 0);
    EXPECT_EQ(cb, 3025);
    // 10 + 1013 + 2000 characters. One more makes 3024, which with its NUL fills the 3025 bytes.
    EXPECT_EQ(strlen(buf), 3023u);
    ASSERT_EQ(QLIBCStrCat(&buf, &cb, "h"), 0);
    EXPECT_EQ(cb, 3025) << "exactly full";
    ASSERT_EQ(QLIBCStrCat(&buf, &cb, "h"), 0);
    EXPECT_EQ(cb, 3025 + 1024);
    EXPECT_EQ(QLIBCStrCat(&buf, &cb, nullptr), 0);
    EXPECT_EQ(QLIBCStrCat(&buf, &cb, ""), 0);
    free(buf);
    char *big = nullptr;
    int cbBig = 0;
    ASSERT_EQ(QLIBCStrCat(&big, &cbBig, std::string(1500, 'x').c_str()), 0);
    EXPECT_EQ(cbBig, 1501);
    free(big);

    std::string text(300, 'x');
    char *s = QLIBCStrGet("%s", text.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, text);
    QLIBCStrFree(s);
    int size = 0, len = 0;
    // The returned pointer replaces the one passed in, since growing may move the buffer; size and
    // len are updated with it.
    char *set = QLIBCStrSet(nullptr, &size, &len, "%s", text.c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(size, 301) << "grown to the length the text needs plus one";
    EXPECT_EQ(len, 300);
    // A shorter text reuses the buffer: size keeps the 301 bytes allocated, while len follows the
    // new text.
    set = QLIBCStrSet(set, &size, &len, "%d-%s", 7, "ok");
    EXPECT_STREQ(set, "7-ok");
    EXPECT_EQ(size, 301);
    EXPECT_EQ(len, 4);
    QLIBCStrFree(set);
    QLIBCStrFree(nullptr);

    void *block = nullptr;
    int cbBlock = 0;
    ASSERT_EQ(QLIBCCheckAndRealloc(&block, &cbBlock, 64), 0);
    EXPECT_EQ(cbBlock, 64);
    EXPECT_EQ(std::string(static_cast<char *>(block), 64), std::string(64, '\0'));
    ASSERT_EQ(QLIBCCheckAndRealloc(&block, &cbBlock, 32), 0);
    EXPECT_EQ(cbBlock, 64) << "large enough: nothing changes";
    // A recognisable filling, to show that growing to 4096 carries the old 64 bytes over.
    memset(block, 'q', 64);
    ASSERT_EQ(QLIBCCheckAndRealloc(&block, &cbBlock, 4096), 0);
    EXPECT_EQ(cbBlock, 4096);
    EXPECT_EQ(std::string(static_cast<char *>(block), 64), std::string(64, 'q'));
    // The result must be stored back, or block would still point to freed memory.
    block = QLIBCRealloc(block, 0);
    EXPECT_EQ(block, nullptr) << "size 0 frees";
    void *fresh = QLIBCRealloc(nullptr, 10);
    ASSERT_NE(fresh, nullptr);
    free(fresh);
}

TEST(Str, FormatArgumentChecksAndLogTexts) {
    testsupport::LogCapture log;
    ClearErr();
    EXPECT_EQ(QLIBCStrGet(nullptr), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    // The log line quotes the failed condition and its value, 0. The pattern leaves the line
    // number open but fixes the spelling of the message, so changing that text in the library
    // breaks these tests.
    EXPECT_TRUE(log.Has(R"(str_get\.cpp:\d+ Invaild Argument \(NULL != format\)=\[0\])"));

    // A caller's buffer with a recorded size of 0 comes back unchanged.
    char *buf = static_cast<char *>(malloc(8));
    strcpy(buf, "keep");
    int size = 0;
    // On a refused argument the same pointer comes back and is not freed, so the caller still owns
    // it and frees it once below.
    EXPECT_EQ(QLIBCStrSet(buf, &size, nullptr, "%s", "x"), buf);
    EXPECT_STREQ(buf, "keep");
    EXPECT_TRUE(log.Has(R"(str_set\.cpp:\d+ Invaild Argument \(0 != \*pcbAlloc\)=\[0\])"));
    EXPECT_EQ(QLIBCStrSet(buf, nullptr, nullptr, "%s", "x"), buf);
    // NULL appears expanded in this message, whereas the one from str_get.cpp shows the word
    // itself.
    EXPECT_TRUE(
        log.Has(R"(str_set\.cpp:\d+ Invaild Argument \(\(\(void \*\)0\) != pcbAlloc\)=\[0\])"));
    free(buf);

    void *block = malloc(4);
    int cb = 0;
    ClearErr();
    // A block that is not null must have a recorded size above 0. The call refuses it and leaves
    // the block to the caller.
    EXPECT_EQ(QLIBCCheckAndRealloc(&block, &cb, 8), -1) << "a block recorded with size 0";
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    free(block);
}

TEST(Text, LinesOfAProgramsOutput) {
    // A line end closes a line and does not open another, so "c\n" adds no empty line at the end.
    // A CR is dropped only directly before an LF.
    const struct {
        const char *what;
        std::string_view text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"empty", "", {}},
        {"one line without an end", "a", {"a"}},
        {"line ends of both kinds", "a\r\nb\nc\n", {"a", "b", "c"}},
        {"empty lines kept", "\n\r\nx", {"", "", "x"}},
        {"a lone CR inside a line", "a\rb\n", {"a\rb"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.lines, qlibc::Lines(c.text));
    }
}

TEST(Text, FieldsSkipEmptyRuns) {
    // Any character of delims separates, and a run of different ones counts as a single gap: "=("
    // between Prod and x gives no empty field.
    const struct {
        std::string_view text, delims;
        std::vector<std::string_view> fields;
    } cases[] = {
        {"", " \t", {}},
        {" \t ", " \t", {}},
        {"  a \tb  c ", " \t", {"a", "b", "c"}},
        {"vg0|uuid||12B", " |", {"vg0", "uuid", "12B"}},
        {"Vendor=0x1 Prod=(x)", " \t\n()=", {"Vendor", "0x1", "Prod", "x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.fields, qlibc::Fields(c.text, c.delims));
    }
}

TEST(Text, SplitKeepsEmptyFields) {
    // There is always one field more than there are delimiters: "a,,b," has three commas and four
    // fields, and the empty text has one. Blanks around a field stay.
    const struct {
        std::string_view text;
        std::vector<std::string_view> fields;
    } cases[] = {
        {"", {""}},
        {",", {"", ""}},
        {"a", {"a"}},
        {"a,,b,", {"a", "", "b", ""}},
        {",a b, c", {"", "a b", " c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.fields, qlibc::Split(c.text, ','));
    }
}

TEST(Text, TrimsWithTheirSets) {
    // The two "\va\f" rows tell the sets apart: kSpaces includes vertical tab and form feed,
    // kBlanks does not. Trimming stops at the first byte outside the set, so the blank after x
    // shields nothing but itself in "\r\nx \r".
    const struct {
        std::string_view text, blanks;
        std::string_view trimmed, end;  // TrimBlanks, TrimEnd
    } cases[] = {
        {"", qlibc::kBlanks, "", ""},
        {" \t\r\n", qlibc::kBlanks, "", ""},
        {"\t a b \r\n", qlibc::kBlanks, "a b", "\t a b"},
        {"\va\f", qlibc::kBlanks, "\va\f", "\va\f"},
        {"\va\f", qlibc::kSpaces, "a", "\va"},
        {"line\r\r\n\n", "\r\n", "line", "line"},
        {"\r\nx \r", "\r\n", "x ", "\r\nx "},
        {" [x]\t", " \t", "[x]", " [x]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.trimmed, qlibc::TrimBlanks(c.text, c.blanks));
        EXPECT_EQ(c.end, qlibc::TrimEnd(c.text, c.blanks));
    }
}

TEST(Text, ControlBytes) {
    // Bytes below 0x20 and 0x7f count as control bytes, those from 0x80 up do not. The last row
    // gives its length because a view made from the pointer alone would stop before the NUL.
    const struct {
        std::string_view text;
        bool control;
    } cases[] = {
        {"", false},    {"plain text ~", false}, {"a\nb", true},
        {"a\rb", true}, {"tab\t", true},         {"del\x7f", true},
        {"\x1f", true}, {"\x80\xff", false},     {{"nul\0", 4}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.control, qlibc::HasControl(c.text));
    }
    // What a log line shows of such a text: visible ASCII only, cut.
    EXPECT_EQ("a?b?? ~?", qlibc::Visible({"a\nb\x7f\x80 ~\0", 8}, 64));
    // The cut leaves no mark in the result.
    EXPECT_EQ("abc", qlibc::Visible("abcdef", 3));
}

TEST(Paths, AtOrBelowADirectory) {
    // A matching start is not enough: after the directory's length the path must end or go on with
    // a slash. "/volume10" matches the first 8 bytes but continues with 0.
    const struct {
        const char *path;
        const char *dir;
        bool below;
    } cases[] = {
        {"/volume1", "/volume1", true},   {"/volume1/a/b", "/volume1", true},
        {"/volume10", "/volume1", false}, {"/volume1x/a", "/volume1", false},
        {"/volume", "/volume1", false},   {"/volumeUSB1/usbshare", "/volume1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.dir);
        EXPECT_EQ(c.below, qlibc::PathIsAtOrBelow(c.path, c.dir, strlen(c.dir)));
    }
}

TEST(Paths, ParentAndLastComponent) {
    // Slashes at the end are dropped first, then those before the last component. The root keeps
    // "/" as parent with an empty name, while a bare name has an empty parent, which differs from
    // the "." of "./prog".
    const struct {
        const char *path;
        const char *parent;
        const char *name;
    } cases[] = {
        {"/volume1/share", "/volume1", "share"},
        {"/volume1/share/", "/volume1", "share"},
        {"/volume1//share", "/volume1", "share"},
        {"/volume1/share//", "/volume1", "share"},
        {"/share", "/", "share"},
        {"//share", "/", "share"},
        {"lib/modules/dm.ko", "lib/modules", "dm.ko"},
        {"./prog", ".", "prog"},
        {"prog", "", "prog"},
        {"/", "/", ""},
        {"///", "/", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.path + "\"");
        const qlibc::PathCut cut = qlibc::CutLast(c.path);
        EXPECT_EQ(cut.parent, c.parent);
        EXPECT_EQ(cut.name, c.name);
    }
}

TEST(Paths, Components) {
    // Nothing is resolved: "." and ".." come back as ordinary parts. Slashes at either end leave
    // no trace, so the parts do not tell an absolute path from a relative one.
    const struct {
        const char *path;
        std::vector<std::string_view> parts;
    } cases[] = {
        {"", {}},
        {"/", {}},
        {"///", {}},
        {"//a//b/", {"a", "b"}},
        {"/volume1/share", {"volume1", "share"}},
        {"lib/modules/", {"lib", "modules"}},
        {"./a/../b/.", {".", "a", "..", "b", "."}},
        {"/a/.../b", {"a", "...", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.path + "\"");
        const std::string_view path(c.path);
        const std::vector<std::string_view> parts = qlibc::Parts(path);
        EXPECT_EQ(parts, c.parts);
        // Views into the path itself: where a part stands is known.
        for (std::string_view part : parts) {
            EXPECT_GE(part.data(), path.data());
            EXPECT_LE(part.data() + part.size(), path.data() + path.size());
        }
    }
}
