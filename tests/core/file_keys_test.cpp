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

// Moves many pairs at once between a file and a hash and checks both ends: the hash's items after
// a read, and the file's bytes, the hash's leftovers and the directory's names after a write. The
// tests share one path but write their own starting content, so none depends on the one before. A
// successful call returns a count, a failed one -1 with its code left in QLIBCErrGet.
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
        // The 5 counts pairs, not keys: a stands on two lines and the later one replaces its
        // value, so the hash gains only four keys. What it held before stays.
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
        // Unlike the call without a list, a keeps its first value here: the later line a=again is
        // passed over.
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
    // A '#' after a blank starts no comment, so #d is a key, while "=no key" gives no pair. The
    // second section's a replaces the first's, and the result 4 equals the number of keys in the
    // hash.
    EXPECT_EQ(QLIBCFileGetPair(kConf, &h.p), 4);
    EXPECT_EQ(h.Items(), (Items{{"a", "2"}, {"b", "x=y"}, {"#d", "4"}, {"empty", ""}}));
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileGetPair("/tmp/keys/missing", &h.p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
}

TEST(FileSetKeys, GoldenOutputs) {
    struct Row {
        const char *name;
        const char *before = nullptr;  // nullptr: no file
        Items set, remove = {};
        const char *format = nullptr;
        int result;
        const char *after;
        Items setLeft = {};  // what pSet holds afterwards
    };
    // The result counts changed lines: one replaced, one removed and one added give 3. A key
    // written in place of an old line leaves the set, one added at the end stays in it. With k
    // both removed and set, the first k line goes and the next takes the new value; with no next
    // line the pair is appended.
    const std::vector<Row> rows = {
        {.name = "replace, remove and add",
         .before = "# head\n  a = 1\nb=2\nc=3\n",
         .set = {{"a", "9"}, {"d", "4"}},
         .remove = {{"b", ""}},
         .result = 3,
         .after = "# head\na=9\nc=3\nd=4\n",
         .setLeft = {{"d", "4"}}},
        {.name = "only the first line of a key",
         .before = "a=1\na=2\n",
         .set = {{"a", "9"}},
         .result = 1,
         .after = "a=9\na=2\n"},
        {.name = "removed, then set in place of its next line",
         .before = "k=1\nx=0\nk=2\n",
         .set = {{"k", "9"}},
         .remove = {{"k", ""}},
         .result = 2,
         .after = "x=0\nk=9\n"},
        {.name = "removed, then set at the end",
         .before = "k=1\nx=0\n",
         .set = {{"k", "9"}},
         .remove = {{"k", ""}},
         .result = 2,
         .after = "x=0\nk=9\n",
         .setLeft = {{"k", "9"}}},
        {.name = "comments with blanks before them stay",
         .before = "  #k=1\n\n;k=2\nk=3\n",
         .set = {{"k", "9"}},
         .format = "%s=\"%s\"\n",
         .result = 1,
         .after = "  #k=1\n\n;k=2\nk=\"9\"\n"},
        {.name = "a last line without newline",
         .before = "a=1",
         .set = {{"b", "2"}},
         .result = 1,
         .after = "a=1\nb=2\n",
         .setLeft = {{"b", "2"}}},
        {.name = "a missing file",
         .set = {{"b", "2"}},
         .result = 1,
         .after = "b=2\n",
         .setLeft = {{"b", "2"}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // The directory must exist for the row that starts with no file, and the file left by the
        // row before has to go.
        testsupport::MakeDirs("/tmp/keys");
        (void)unlink(kConf);
        if (r.before != nullptr) WriteFile(kConf, r.before);
        Hash set(r.set), remove(r.remove);
        // An empty remove list goes in as a null pointer, so those rows cover the call without
        // one.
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
