// Sections of configuration files: what counts as a header, reading a section or one
// of its values, listing them, and the exact bytes of adding, replacing, renaming
// and removing one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/conf_cases.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/testparm.h"

using testsupport::ReadFile;
using testsupport::StatFile;
using testsupport::WriteFile;

namespace {

// Each test writes this file anew before using it, so no test depends on the bytes another one
// left.
constexpr const char *kConf = "/tmp/sect/smb.conf";

using Items = testsupport::Pairs;
using Hash = testsupport::TestHash;

// The sample holds the hard cases at once: two [global] sections, a name with blanks inside the
// brackets, blanks after a header, and "[broken] # comment", which is no header because text
// follows the bracket. "#disabled=yes" reads as a pair whose key is "#disabled", while "; note" is
// a plain comment. The expected results below depend on these exact bytes.
const char *const kSmb =
    "# top comment\n"
    "[global]\n"
    "\tworkgroup = \"WORKGROUP\"\n"
    "\t#disabled=yes\n"
    "; note\n"
    "[ spaced ]\n"
    "a=1\n"
    "[share]  \t\n"
    "path=/volume1/share\n"
    "[global]\n"
    "\tsecond=2\n"
    "[broken] # comment\n"
    "x=1\n";

TEST(FileSectionLine, HeadersNamesAndFormats) {
    struct Header {
        const char *line;
        int header;
        const char *name;  // a name the line names, or nullptr
    };
    // Blanks, tabs and a carriage return may follow the closing bracket, but nothing may stand
    // before the opening one. The blanks inside "[ spaced ]" belong to the name, and "[]" is a
    // header with an empty name. "[a]b]" counts as a header too, and the test leaves open which
    // name it has.
    for (const Header &h : std::vector<Header>{{"[global]\n", 1, "global"},
                                               {"[global] \t\r\n", 1, "global"},
                                               {"[ spaced ]\n", 1, " spaced "},
                                               {"[global] # c\n", 0, nullptr},
                                               {" [global]\n", 0, nullptr},
                                               {"[]\n", 1, ""},
                                               {"[\n", 0, nullptr},
                                               {"[a]b]\n", 1, nullptr}}) {
        SCOPED_TRACE(h.line);
        // The length counts the line end, as the functions take the line with its newline still on
        // it.
        int len = static_cast<int>(strlen(h.line));
        EXPECT_EQ(QLIBCFileIsSectionLine(h.line, len), h.header);
        if (h.name != nullptr) {
            EXPECT_EQ(QLIBCFileMatchSection(h.line, len, h.name), 1);
        }
        EXPECT_EQ(QLIBCFileMatchSection(h.line, len, "Global"), 0) << "case counts";
    }
    // The 10 bytes are the 8 of "[global]", the x and the newline, so a match on the leading bytes
    // alone would wrongly succeed.
    EXPECT_EQ(QLIBCFileMatchSection("[global]x\n", 10, "global"), 0);
    // A null line gives -1, which callers must keep apart from 0, the answer for a line that does
    // not match.
    EXPECT_EQ(QLIBCFileMatchSection(nullptr, 1, "global"), -1);

    // A usable format has a %s on both sides of one '=' and ends in a newline. Blanks before the
    // key and quotes around the value are allowed.
    for (const char *good : {"%s=%s\n", "\t%s=%s\n", "%s=\"%s\"\n", "    %s=%s\n"})
        EXPECT_EQ(QLIBCFileCheckFormat(good), 1) << good;
    // No format at all is accepted here, and QLIBCFileAddSection then writes plain "key=value"
    // lines.
    EXPECT_EQ(QLIBCFileCheckFormat(nullptr), 1);
    // In order, these lack the '=', the newline, the second %s, and a key before the '='.
    for (const char *bad : {"%s %s\n", "%s=%s", "%s=\n", "=%s%s\n"}) {
        // The error code is cleared in each round, so a code left by the round before cannot pass
        // for this one.
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileCheckFormat(bad), 0) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT);
    }
}

TEST(FileGetSection, FirstSectionOfTheNameOnly) {
    WriteFile(kConf, kSmb);
    struct Row {
        const char *name;
        int count;
        Items items;
    };
    // [global] gives 2 pairs, not 3, because "second=2" stands in the second section of that name.
    // "broken" gives 0, as its line is no header. A section that is absent is likewise an empty
    // result and not a failure.
    for (const Row &r :
         std::vector<Row>{{"global", 2, {{"workgroup", "WORKGROUP"}, {"#disabled", "yes"}}},
                          {" spaced ", 1, {{"a", "1"}}},
                          {"share", 1, {{"path", "/volume1/share"}}},
                          {"broken", 0, {}},
                          {"absent", 0, {}}}) {
        SCOPED_TRACE(r.name);
        Hash h;
        EXPECT_EQ(QLIBCFileGetSection(kConf, r.name, &h.p), r.count);
        EXPECT_EQ(h.Items(), r.items);
    }
    // The return value is the size of the hash after reading, not the number of pairs read: one
    // pair held before plus "path" makes 2.
    Hash h(Items{{"before", "x"}});
    EXPECT_EQ(QLIBCFileGetSection(kConf, "share", &h.p), 2) << "pairs held before count";
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileGetSection("/tmp/sect/missing", "share", &h.p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
}

TEST(FileGetSectionValue, ValueOrClearFailure) {
    // "# nothing" has no '=', so unlike "#disabled=yes" it is no pair and the section stays empty.
    WriteFile(kConf, std::string(kSmb) + "[empty]\n# nothing\n");
    char buf[16] = "";
    EXPECT_EQ(QLIBCFileGetSectionValue(kConf, "global", "workgroup", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "WORKGROUP");
    struct Row {
        const char *section, *key;
        int cb, err;
    };
    // An empty section fails with the same code as an absent one, while a missing key in a section
    // with pairs has its own. "WORKGROUP" needs 9 letters and a closing null, so a size of 9 is
    // one byte short, and a size of 0 is refused as an argument.
    for (const Row &r : std::vector<Row>{{"absent", "a", 16, QLIBC_E_SECTION},
                                         {"empty", "a", 16, QLIBC_E_SECTION},
                                         {"global", "absent", 16, QLIBC_E_NOTFOUND},
                                         {"global", "workgroup", 9, QLIBC_E_BUFFER},
                                         {"global", "workgroup", 0, QLIBC_E_PARAM}}) {
        SCOPED_TRACE(std::string(r.section) + "/" + r.key);
        QLIBCErrSet(0);
        // The marker is 9 letters and a null, so it fits the 16 bytes, and any write into the
        // buffer on failure would show.
        strcpy(buf, "untouched");
        EXPECT_EQ(QLIBCFileGetSectionValue(kConf, r.section, r.key, buf, r.cb), -1);
        EXPECT_EQ(QLIBCErrGet(), r.err);
        EXPECT_STREQ(buf, "untouched") << "a value that does not fit is never cut short";
    }
    testsupport::LogCapture log;
    EXPECT_EQ(QLIBCFileGetSectionValue(kConf, "global", nullptr, buf, sizeof(buf)), -1);
    // The pattern leaves the line number open, so edits to the source that logs do not break the
    // test, but it fixes the text of the failed check.
    EXPECT_TRUE(
        log.Has("file_get_section_value.cpp:[0-9]+ Invaild Argument "
                "\\(\\(\\(void \\*\\)0\\) != szKey\\)=\\[0\\]"));
}

TEST(FileEnumSection, NamesInFileOrder) {
    WriteFile(kConf, kSmb);
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    // [broken] is left out, and the second [global] is listed again, since names are not made
    // unique.
    EXPECT_EQ(QLIBCFileEnumSection(kConf, &list), 4);
    std::vector<std::string> names;
    for (int i = 0; i < list->nItem; ++i) names.push_back(QLIBCSzListGet(list, i));
    EXPECT_EQ(names, (std::vector<std::string>{"global", " spaced ", "share", "global"}));

    // A header of 2000 bytes ends the listing; the same bytes as an ordinary line do not.
    WriteFile(kConf, "x" + std::string(1998, 'a') + "\n[a]\n");
    // The result counts the whole list: the 4 names from the first call stay in it and "a" makes
    // 5. The long line before [a] is skipped without harm.
    EXPECT_EQ(QLIBCFileEnumSection(kConf, &list), 5);
    // With both brackets the header is 2000 bytes before its newline, and the listing fails
    // instead of giving a shortened name.
    WriteFile(kConf, "[" + std::string(1998, 'a') + "]\n");
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileEnumSection(kConf, &list), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    QLIBCSzListFree(list);
}

// Binds the shared case runner to this file's path. In a case, a before of nullopt stands for no
// file and an empty string for an empty one; fields left out keep the defaults of GoldenCase.
void RunGolden(const std::vector<testsupport::GoldenCase> &cases) {
    testsupport::RunGoldenCases(kConf, cases);
}

TEST(FileAddSection, GoldenOutputs) {
    static Hash one(Items{{"path", "/volume1/music"}});
    static Hash empty;
    auto add = [](const char *name, const Hash &h, const char *format) {
        // The name and format pointers are copied, but the hash is held by reference, so it must
        // outlive the returned closure. The two passed here are static.
        return [=, &h] { return QLIBCFileAddSection(kConf, name, h.p, format); };
    };
    // A new or empty file gets a blank line before the header, other files do not. After "x=1"
    // without a newline only the missing line end is added. A header with trailing blanks still
    // counts as the section existing. The name "a]\n[b" would be written as "[a]" and "[b]", two
    // headers, so it is refused. A bad format is reported here as QLIBC_E_PARAM, though the format
    // check itself records QLIBC_E_BADTEXT.
    RunGolden({
        {.name = "new file",
         .before = std::nullopt,
         .op = add("music", one, nullptr),
         .result = 1,
         .after = "\n[music]\npath=/volume1/music\n"},
        {.name = "empty file",
         .before = std::string(""),
         .op = add("music", one, nullptr),
         .result = 1,
         .after = "\n[music]\npath=/volume1/music\n"},
        {.name = "tab indentation",
         .before = std::string("[a]\nx=1\n"),
         .op = add("music", one, "\t%s=%s\n"),
         .result = 1,
         .after = "[a]\nx=1\n[music]\n\tpath=/volume1/music\n"},
        {.name = "after a last line without newline",
         .before = std::string("[a]\nx=1"),
         .op = add("music", one, nullptr),
         .result = 1,
         .after = "[a]\nx=1\n[music]\npath=/volume1/music\n"},
        {.name = "no pairs",
         .before = std::string("x=1\n"),
         .op = add("music", empty, nullptr),
         .result = 1,
         .after = "x=1\n[music]\n"},
        {.name = "exists already",
         .before = std::string("[music]  \n"),
         .op = add("music", one, nullptr),
         .after = "[music]  \n"},
        {.name = "unusable format",
         .before = std::string("x=1\n"),
         .op = add("music", one, "%s %s\n"),
         .result = -1,
         .after = "x=1\n",
         .err = QLIBC_E_PARAM},
        {.name = "a name that would start another section",
         .before = std::string("x=1\n"),
         .op = add("a]\n[b", one, nullptr),
         .result = -1,
         .after = "x=1\n",
         .err = QLIBC_E_PARAM},
    });
}

TEST(FileModifySection, GoldenOutputs) {
    // It has to be static, because the lambda below captures nothing and still uses it.
    static Hash pairs(Items{{"k", "v"}});
    auto set = [](const char *name, const char *newName, const char *format) {
        return [=] { return QLIBCFileSetSection(kConf, name, newName, pairs.p, format); };
    };
    // These bytes lie between the two [global] sections and must come through unchanged, even the
    // blanks after [share].
    const std::string tail = "[ spaced ]\na=1\n[share]  \t\npath=/volume1/share\n";
    // Unlike the readers, which stop at the first section of a name, these writers change all of
    // them. Old pairs go, "#disabled=yes" included, and the new ones follow the header directly,
    // so "; note" ends up below them. The body of the second [global] stops at "[broken] #
    // comment", although that line is no header. A missing file is a failure here, while adding a
    // section creates it.
    RunGolden({
        {.name = "both sections replaced, comments kept",
         .before = std::string(kSmb),
         .op = set("global", nullptr, "\t%s=%s\n"),
         .result = 1,
         .after = "# top comment\n[global]\n\tk=v\n; note\n" + tail +
                  "[global]\n\tk=v\n[broken] # comment\nx=1\n"},
        {.name = "renamed",
         .before = std::string("[a]\nx=1\n[b]\ny=2\n"),
         .op = set("a", "c", nullptr),
         .result = 1,
         .after = "[c]\nk=v\n[b]\ny=2\n"},
        {.name = "removed, comments left behind",
         .before = std::string(kSmb),
         .op = [] { return QLIBCFileRemoveSection(kConf, "global"); },
         .result = 1,
         .after = "# top comment\n; note\n" + tail + "[broken] # comment\nx=1\n"},
        {.name = "the body ends at any '[' line",
         .before = std::string("[a]\nx=1\n[not a header] x\ny=2\n"),
         .op = [] { return QLIBCFileRemoveSection(kConf, "a"); },
         .result = 1,
         .after = "[not a header] x\ny=2\n"},
        {.name = "absent section",
         .before = std::string(kSmb),
         .op = set("absent", nullptr, nullptr),
         .after = kSmb,
         .err = QLIBC_E_NOTFOUND},
        {.name = "missing file",
         .before = std::nullopt,
         .op = set("a", nullptr, nullptr),
         .result = -1,
         .after = "(missing)",
         .err = QLIBC_E_OPEN},
        {.name = "a value that would add a line",
         .before = std::string("[a]\nx=1\n"),
         .op =
             [] {
                 // Written out, this value would end its line and put "[admin]" on the next,
                 // opening a section nobody asked for.
                 Hash bad(Items{{"k", "v\n[admin]"}});
                 return QLIBCFileSetSection(kConf, "a", nullptr, bad.p, nullptr);
             },
         .result = -1,
         .after = "[a]\nx=1\n",
         .err = QLIBC_E_PARAM},
        {.name = "no hash",
         .before = std::string("[a]\n"),
         .op = [] { return QLIBCFileSetSection(kConf, "a", nullptr, nullptr, nullptr); },
         .result = -1,
         .after = "[a]\n",
         .err = QLIBC_E_PARAM},
    });
    // An absent section leaves the file as it is, inode included.
    WriteFile(kConf, kSmb);
    // A rewrite puts a new file in place, so an equal inode number shows that none took place,
    // which equal bytes alone would not.
    auto before = StatFile(kConf);
    EXPECT_EQ(QLIBCFileRemoveSection(kConf, "absent"), 0);
    EXPECT_EQ(StatFile(kConf).ino, before.ino);
}

// A section read back holds its commented pairs as keys ("#key"); writing it back
// must not put them in the file twice.
TEST(FileSetSectionValue, RewritesTheSectionOnceWithoutDuplicates) {
    // Section [b] holds the same key and value, so a change that reaches past [a] would show.
    WriteFile(kConf, "[a]\n#old=1\n; plain comment\nk=1\n[b]\nk=1\n");
    // Success is 0 here, whereas QLIBCFileSetSection returns 1 for a changed file.
    EXPECT_EQ(QLIBCFileSetSectionValue(kConf, "a", "k", "2", "\t%s=%s\n"), 0);
    // The pair lines are taken from a hash with the same pairs, so the test does not fix their
    // order. "#old" comes back with the tab of the format, since all pairs are written anew.
    Hash expected(Items{{"#old", "1"}, {"k", "2"}});
    EXPECT_EQ(ReadFile(kConf),
              "[a]\n" + expected.Lines("\t%s=%s\n") + "; plain comment\n[b]\nk=1\n");

    WriteFile(kConf, "[empty]\n# no pairs\n");
    // A value can only be set in a section that already has a pair; neither an empty nor an absent
    // section is filled or created.
    for (const char *section : {"empty", "absent"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileSetSectionValue(kConf, section, "k", "v", "%s=%s\n"), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_SECTION);
    }
    EXPECT_EQ(ReadFile(kConf), "[empty]\n# no pairs\n");
    QLIBCErrSet(0);
    // The code is QLIBC_E_PARAM and not QLIBC_E_SECTION, though the section is empty, so the
    // format is judged before the section. A null format is refused here and has no default.
    EXPECT_EQ(QLIBCFileSetSectionValue(kConf, "empty", "k", "v", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

// Samba joins the next line to one whose last byte before white space is a
// backslash: a value that would end its line so is refused (the file stays), one
// that ends in its quote is written. Samba's own reader judges the file.
TEST(FileSetSectionValue, NoValueJoinsTheNextLineForSamba) {
    const std::string smb =
        "[global]\n\tworkgroup=HOME\n\tserver string=nas\n[share]\n\tpath=/volume1/share\n";
    // The last row holds the same value as the second, but its format puts a quote after the
    // backslash, so the line no longer ends in one. The fourth format adds a blank of its own,
    // which must not hide the backslash either.
    const struct Row {
        const char *what, *value, *format;
        bool written;
        const char *read;  // what Samba reads of "server string" after the change
    } rows[] = {
        {"a backslash alone", "\\", "\t%s=%s\n", false, "nas"},
        {"a backslash at the end", "my nas\\", "\t%s=%s\n", false, "nas"},
        {"blanks after the backslash", "my nas\\  ", "\t%s=%s\n", false, "nas"},
        {"a tab after the backslash", "my nas\\\t", "%s = %s \n", false, "nas"},
        {"a backslash inside", "\\\\nas\\x", "\t%s=%s\n", true, "\\\\nas\\x"},
        {"a backslash before the closing quote", "my nas\\", "\t%s=\"%s\"\n", true, "my nas\\"},
    };
    // An empty string means Samba's reader can be run; otherwise it holds the reason why not. The
    // library's own checks run either way.
    const std::string missing = testsupport::TestparmMissing();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(kConf, smb);
        // A fresh capture for each row keeps the log line of an earlier refusal from satisfying
        // this one.
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        if (row.written) {
            EXPECT_EQ(
                QLIBCFileSetSectionValue(kConf, "global", "server string", row.value, row.format),
                0);
            EXPECT_NE(ReadFile(kConf), smb);
        } else {
            EXPECT_EQ(
                QLIBCFileSetSectionValue(kConf, "global", "server string", row.value, row.format),
                -1);
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
            EXPECT_EQ(ReadFile(kConf), smb);
            EXPECT_TRUE(log.Has(".*Invaild Argument \\(the pair's line does not end in.*"));
        }
        if (!missing.empty()) continue;
        const testsupport::SambaValue value =
            testsupport::TestparmValue(kConf, "global", "server string");
        EXPECT_TRUE(value.ok) << value.why;
        EXPECT_EQ(value.value, row.read);
        // A joined line could swallow the [share] header, so the section after the changed one is
        // read as well.
        const testsupport::SambaValue path = testsupport::TestparmValue(kConf, "share", "path");
        EXPECT_TRUE(path.ok) << path.why;
        EXPECT_EQ(path.value, "/volume1/share");
    }
    // The skip comes last, so all rows have been checked against the library by then.
    if (!missing.empty()) GTEST_SKIP() << "not judged by Samba: " << missing;
}

// Samba drops every double quote at either end of a string value unless one
// remains inside, and the section readers here one pair around it: a value is set
// only where both read it with the quotes it holds, else refused (the file stays).
// Samba's own reader and the section reader judge the file.
TEST(FileSetSectionValue, SambaReadsTheValuesQuotesUnchanged) {
    const std::string smb = "[global]\n\tworkgroup=HOME\n\tserver string=nas\n";
    // Example: a"b" keeps a quote inside, so Samba leaves it whole, and there is no pair around it
    // for the section reader to drop. Put "my "nas" box" in quotes and the two differ: Samba keeps
    // the outer pair, the section reader drops it, so the row is refused. With "my nas" in quotes
    // both drop the pair and agree.
    const struct Row {
        const char *what, *value, *format;
        bool written;
    } rows[] = {
        {"two quotes at the end", "w\"\"", "\t%s=%s\n", false},
        {"two quotes at the end, in quotes", "w\"\"", "\t%s=\"%s\"\n", false},
        {"a quote at the start", "\"w", "\t%s=%s\n", false},
        {"quotes around it", "\"w\"", "\t%s=%s\n", false},
        {"quotes around one inside", "\"a\"b\"", "\t%s=%s\n", false},
        {"a quote at the end, one inside", "a\"b\"", "\t%s=%s\n", true},
        {"a quote inside", "my \"nas\" box", "\t%s=%s\n", true},
        {"a quote inside, in quotes", "my \"nas\" box", "\t%s=\"%s\"\n", false},
        {"no quote, in quotes", "my nas", "\t%s=\"%s\"\n", true},
    };
    const std::string missing = testsupport::TestparmMissing();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(kConf, smb);
        QLIBCErrSet(0);
        if (!row.written) {
            EXPECT_EQ(
                QLIBCFileSetSectionValue(kConf, "global", "server string", row.value, row.format),
                -1);
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
            EXPECT_EQ(ReadFile(kConf), smb);
            continue;
        }
        // An assertion that stops the test, because reading back after a failed write would only
        // judge the old value.
        ASSERT_EQ(QLIBCFileSetSectionValue(kConf, "global", "server string", row.value, row.format),
                  0);
        char back[64] = {};
        ASSERT_EQ(QLIBCFileGetSectionValue(kConf, "global", "server string", back, sizeof(back)),
                  0);
        EXPECT_STREQ(back, row.value);
        if (!missing.empty()) continue;
        const testsupport::SambaValue value =
            testsupport::TestparmValue(kConf, "global", "server string");
        EXPECT_TRUE(value.ok) << value.why;
        EXPECT_EQ(value.value, row.value);
    }
    if (!missing.empty()) GTEST_SKIP() << "not judged by Samba: " << missing;
}

TEST(FileSzHashToFile, HeaderAndPairs) {
    Hash h(Items{{"k", "v"}});
    FILE *fp = fopen("/tmp/out.conf", "we");
    ASSERT_NE(fp, nullptr);
    // The pairs go straight to the open stream, and the caller keeps it and closes it.
    EXPECT_EQ(QLIBCSzHashToFile(fp, "s", h.p, "%s=\"%s\"\n"), 0);
    // Without a hash only the header is written, and the format may then be null.
    EXPECT_EQ(QLIBCSzHashToFile(fp, "t", nullptr, nullptr), 0);
    QLIBCErrSet(0);
    // The format is refused before anything is written: the file read below has no "[u]" line.
    EXPECT_EQ(QLIBCSzHashToFile(fp, "u", h.p, "%s\n"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    // Closing flushes the buffered lines, so it must come before the file is read by its path.
    fclose(fp);
    EXPECT_EQ(ReadFile("/tmp/out.conf"), "[s]\nk=\"v\"\n[t]\n");
}

}  // namespace
