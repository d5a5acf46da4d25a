// Reading pairs into a hash, and setting and removing many keys in one rewrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qlibc.h"
#include "support/conf_cases.h"
#include "support/dir_state.h"
#include "support/files.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kConf = "/tmp/keys/keys.conf";

using Items = testsupport::Pairs;
using Hash = testsupport::TestHash;

TEST(FileGetKeys, AllPairsOrTheFirstOfEachWantedKey) {
    WriteFile(kConf,
              "# a=comment\n"
              "a=1\n"
              "b : \"two\"\n"
              "a=again\n"
              "c=3\n"
              "no separator\n"
              "d=4\n");
    {
        Hash h(Items{{"old", "kept"}});
        EXPECT_EQ(QLIBCFileGetKeys(kConf, nullptr, &h.p, "=:"), 5);
        EXPECT_EQ(h.Items(),
                  (Items{{"old", "kept"}, {"a", "again"}, {"b", "two"}, {"c", "3"}, {"d", "4"}}));
    }
    {
        // Only the wanted keys, each from its first line.
        QLIBSZLIST *keys = QLIBCSzListAlloc(512);
        ASSERT_GE(QLIBCSzListPush(&keys, "a"), 0);
        ASSERT_GE(QLIBCSzListPush(&keys, "c"), 0);
        Hash h;
        EXPECT_EQ(QLIBCFileGetKeys(kConf, keys, &h.p, "="), 2);
        EXPECT_EQ(h.Items(), (Items{{"a", "1"}, {"c", "3"}}));
        EXPECT_EQ(keys->nItem, 2) << "the caller's list stays as it was";
        QLIBCSzListFree(keys);
    }
    Hash h;
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileGetKeys("/tmp/keys/missing", nullptr, &h.p, "="), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_EQ(QLIBCFileGetKeys(kConf, nullptr, &h.p, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(FileGetPair, EveryPairOfTheFileSectionsIgnored) {
    WriteFile(kConf,
              "[one]\n"
              "a = \"1\"\n"
              "#c=comment\n"
              " #d=4\n"
              "=no key\n"
              "[two]\n"
              "\ta=2\n"
              "b=x=y\n"
              "empty=\n");
    Hash h;
    EXPECT_EQ(QLIBCFileGetPair(kConf, &h.p), 4);
    EXPECT_EQ(h.Items(), (Items{{"a", "2"}, {"b", "x=y"}, {"#d", "4"}, {"empty", ""}}));
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileGetPair("/tmp/keys/missing", &h.p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
}

TEST(FileSetKeys, GoldenOutputs) {
    struct Row {
        const char *name;
        const char *before;  // nullptr: no file
        Items set, remove;
        const char *format;
        int result;
        const char *after;
        Items setLeft;  // what pSet holds afterwards
    };
    const std::vector<Row> rows = {
        {"replace, remove and add",
         "# head\n  a = 1\nb=2\nc=3\n",
         {{"a", "9"}, {"d", "4"}},
         {{"b", ""}},
         nullptr,
         3,
         "# head\na=9\nc=3\nd=4\n",
         {{"d", "4"}}},
        {"only the first line of a key",
         "a=1\na=2\n",
         {{"a", "9"}},
         {},
         nullptr,
         1,
         "a=9\na=2\n",
         {}},
        {"removed, then set in place of its next line",
         "k=1\nx=0\nk=2\n",
         {{"k", "9"}},
         {{"k", ""}},
         nullptr,
         2,
         "x=0\nk=9\n",
         {}},
        {"removed, then set at the end",
         "k=1\nx=0\n",
         {{"k", "9"}},
         {{"k", ""}},
         nullptr,
         2,
         "x=0\nk=9\n",
         {{"k", "9"}}},
        {"comments with blanks before them stay",
         "  #k=1\n\n;k=2\nk=3\n",
         {{"k", "9"}},
         {},
         "%s=\"%s\"\n",
         1,
         "  #k=1\n\n;k=2\nk=\"9\"\n",
         {}},
        {"a last line without newline",
         "a=1",
         {{"b", "2"}},
         {},
         nullptr,
         1,
         "a=1\nb=2\n",
         {{"b", "2"}}},
        {"a missing file", nullptr, {{"b", "2"}}, {}, nullptr, 1, "b=2\n", {{"b", "2"}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::MakeDirs("/tmp/keys");
        (void)unlink(kConf);
        if (r.before != nullptr) WriteFile(kConf, r.before);
        Hash set(r.set), remove(r.remove);
        EXPECT_EQ(QLIBCFileSetKeys(kConf, set.p, r.remove.empty() ? nullptr : remove.p, r.format),
                  r.result);
        EXPECT_EQ(ReadFile(kConf), r.after);
        EXPECT_EQ(set.Items(), r.setLeft);
        EXPECT_EQ(testsupport::DirNames("/tmp/keys"), std::vector<std::string>{"keys.conf"});
    }
    // A file made from nothing: 0644.
    EXPECT_EQ(testsupport::StatFile(kConf).mode, 0644u);
}

TEST(FileSetKeys, RefusesLineBreaksBeforeTouchingTheFile) {
    WriteFile(kConf, "a=1\n");
    for (const Items &bad : {Items{{"a", "1\n[x]"}}, Items{{"a\r", "1"}}}) {
        Hash set(bad);
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileSetKeys(kConf, set.p, nullptr, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_EQ(ReadFile(kConf), "a=1\n");
    }
    EXPECT_EQ(QLIBCFileSetKeys(kConf, nullptr, nullptr, nullptr), -1);
}

}  // namespace
