// The writer of smb.conf: a golden file from a fixture cache, the round trip
// back into the same records, list entries that Samba reads whole, the
// duplicate-free user lists, the refusal of a stored record that would add
// lines, and a writer killed at random moments.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_moments.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"
#include "support/testparm.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
const std::string kGolden = PROJECT_SOURCE_DIR "/tests/share/golden/smb.conf.dump";

using Share = testsupport::ShareFields;

// The share as the cache holds it, its comment and path checked there and as
// Samba reads them (testparm): nullptr, with a failure, when it is not there.
drav::SharePtr ExpectCommentAndPath(DRAV_SHARE_DB *pDB, const char *szName, const char *szComment,
                                    const char *szPath) {
    DRAVSHARE *pShare = nullptr;
    if (DRAVShareDBGet(pDB, szName, &pShare) != 0) {
        ADD_FAILURE() << "not in the cache";
        return drav::SharePtr();
    }
    drav::SharePtr share(pShare);
    EXPECT_STREQ(szComment, share->szComment);
    EXPECT_STREQ(szPath, share->szPath);
    for (const char *key : {"comment", "path"}) {
        testsupport::SambaValue samba = testsupport::TestparmValue(kSmbConf, szName, key);
        EXPECT_TRUE(samba.ok) << samba.why;
        if (samba.ok) {
            EXPECT_EQ(strcmp(key, "path") == 0 ? szPath : szComment, samba.value) << key;
        }
    }
    return share;
}

// Plain, suspended, locked and listed, unlocked and hidden, and one whose read
// and write lists share a user.
const Share kShares[] = {
    {"plain", "Plain files", "/volume1/plain", "", "", "", 2, 1, 0, 0x140, 32},
    {"moving", "", "/volume1/moving", "bob", "", "Alice", 1, 1, 5, 0x8, 32},
    {"vault", "Keys", "/volume1/vault", "", "@staff", "", 4, 1, 2, 0x7, 16},
    {"hidden", "", "/volume1/hidden", "", "", "", 1, 0, 0, 0x6a2, 32},
    {"team", "Team \"A\"", "/volume1/team", "", "bob,@staff", "Alice,bob", 1, 1, 0, 0, 32},
};

// What a writer left beside smb.conf.
std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    qlibc::DirPtr dir(opendir("/usr/drav/etc"));
    while (dir != nullptr) {
        const dirent *e = readdir(dir.get());
        if (e == nullptr) break;
        if (strncmp(e->d_name, "smb.conf.", 9) == 0) names.push_back(e->d_name);
    }
    return names;
}

// The cache of smb.conf's reserved sections and the fixture's shares.
drav::ShareDBPtr FixtureDb() {
    testsupport::ShareAccounts();
    WriteFile(kSmbConf,
              "[Global]\n\tworkgroup = CORP\n\n  security=user\n"
              "[old]\n\tpath=/volume1/old\n\thand added=key\n"
              "[printers]\n\tprintable = yes\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    EXPECT_TRUE(db);
    if (!db) return db;
    EXPECT_EQ(0, DRAVShareDBDelete(db.get(), "old"));
    for (const Share &s : kShares) {
        DRAVSHARE t = testsupport::ShareTemplate(s);
        EXPECT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t)) << s.name;
    }
    return db;
}

// smb.conf read back into a new cache: the records are those stored, the
// suspension with them, without the "nobody" entries. The new cache.
drav::ShareDBPtr ExpectReadBack(std::span<const Share> shares) {
    EXPECT_EQ(0, DRAVShareDBRebuild());
    drav::ShareDBPtr back(DRAVShareDBOpenDefault());
    if (!back) {
        ADD_FAILURE() << "the rebuilt cache does not open";
        return back;
    }
    DRAVSHARE *pShare = nullptr;
    for (const Share &s : shares) {
        if (DRAVShareDBGet(back.get(), s.name, &pShare) != 0) {
            ADD_FAILURE() << s.name << " is not read back";
            continue;
        }
        testsupport::ExpectShare(s, pShare, s.name);
    }
    DRAVShareFree(pShare);
    return back;
}

TEST(ShareWriter, GoldenFileAndRoundTrip) {
    testsupport::Appliance appliance;
    drav::ShareDBPtr db = FixtureDb();
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    const std::string written = ReadFile(kSmbConf);
    EXPECT_EQ(ReadFile(kGolden), written) << "=== GOLDEN smb.conf.dump\n" << written << "=== END";
    EXPECT_EQ(std::vector<std::string>{}, TempFiles());
    // The sync time is the new file's: the cache is current.
    DRAV_SHARE_DB *pDB = db.release();
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));
    db.reset(pDB);

    drav::ShareDBPtr back = ExpectReadBack(kShares);
    ASSERT_TRUE(back);
    // Written again from what was read, the file is the same: the share
    // suspended for a move or an encryption stays shut.
    ASSERT_EQ(0, DRAVShareDBDump(back.get()));
    EXPECT_EQ(written, ReadFile(kSmbConf));
}

// The entries of a record's comma list.
std::vector<std::string> Entries(const std::string &list) {
    std::vector<std::string> entries;
    for (size_t from = 0; !list.empty();) {
        size_t comma = list.find(',', from);
        entries.push_back(list.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return entries;
}

// "CORP\Group 1" ... as one comma list: a list far longer than a line buffer.
std::string DomainGroups(int n) {
    std::string list;
    for (int i = 1; i <= n; ++i)
        list += (i > 1 ? ",@CORP\\Group " : "@CORP\\Group ") + std::to_string(i);
    return list;
}

// Names that Samba would split at a blank or a semicolon: local and domain
// groups, a domain user, and a long list of domain groups; one share
// suspended, so that its no-access list goes under "forbidden".
const std::string kManyGroups = DomainGroups(300);
const Share kListShares[] = {
    {"sales", "", "/volume1/sales", "@sales team", "CORP\\Jo Smith,@CORP\\Domain Users",
     "Alice,@r;d", 1, 1, 0, 0, 32},
    {"many", "", "/volume1/many", "", kManyGroups.c_str(), "bob", 1, 1, 0, 0, 32},
    {"moving", "", "/volume1/moving", "@CORP\\Domain Guests", "", "", 1, 1, 0, 0x8, 32},
};

// A domain member with Samba on (domain names pass as written) and two local
// groups with separators in their names; the list shares written to smb.conf.
void DumpListShares(testsupport::Appliance &appliance) {
    appliance.Info({{"runsamba", "yes"}});
    testsupport::ShareAccounts();
    WriteFile("/etc/group", ReadFile("/etc/group") + "sales team:x:102:Alice\nr;d:x:103:bob\n");
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n\trealm=CORP.LOCAL\n\tsecurity=ads\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    for (const Share &s : kListShares) {
        DRAVSHARE t = testsupport::ShareTemplate(s);
        ASSERT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t)) << s.name;
    }
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
}

TEST(ShareWriter, ListEntriesWithSeparatorsAreQuotedAndReadBack) {
    testsupport::Appliance appliance;
    ASSERT_NO_FATAL_FAILURE(DumpListShares(appliance));
    const std::string conf = ReadFile(kSmbConf);
    for (const char *line : {
             "\tinvalid users=nobody,\"@sales team\",nobody\n",
             "\tread list=nobody,Alice,\"@r;d\",nobody\n",
             "\twrite list=nobody,\"CORP\\Jo Smith\",\"@CORP\\Domain Users\",nobody\n",
             "\twrite list=nobody,\"@CORP\\Group 1\",\"@CORP\\Group 2\",",
             ",\"@CORP\\Group 300\",nobody\n",
             "\tforbidden=nobody,\"@CORP\\Domain Guests\",nobody\n",
         })
        EXPECT_NE(std::string::npos, conf.find(line)) << line << "\n" << conf;

    // Every entry whole, the long list in its order.
    EXPECT_TRUE(ExpectReadBack(kListShares));
}

// A record that smb.conf cannot carry is never stored: a list entry holding a
// double quote, an access type without values, a name or a path that Samba
// would read otherwise. The record stays as it was and every later
// write-back goes on; a comment is stored as Samba reads it, its blanks
// squeezed.
TEST(ShareWriter, RecordsSmbConfCannotCarryAreNotStored) {
    testsupport::Appliance appliance;
    ASSERT_NO_FATAL_FAILURE(DumpListShares(appliance));
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    const struct Row {
        const char *what, *name, *path, *read;
        int fType, code;
        const char *log;
    } rows[] = {
        {"a quote in an entry", "sales", "/volume1/sales", "CORP\\a\"b", 1, 0x0D00,
         ".*:[0-9]+ list entry \\[CORP\\\\a\"b\\] holds a double quote"},
        {"a lone quote", "sales", "/volume1/sales", "bob,\"", 1, 0x0D00, ".*holds a double quote"},
        {"a quoted entry", "sales", "/volume1/sales", "\"@sales team\"", 1, 0x0D00,
         ".*holds a double quote"},
        {"no access type", "sales", "/volume1/sales", "bob", 0, 0x0D00,
         ".*:[0-9]+ share \\[sales\\] has no access values for fType=0"},
        {"no known access bit", "sales", "/volume1/sales", "bob", 8, 0xB600,
         ".*share \\[sales\\] has no access values for fType=8"},
        {"two blanks in the name", "dblname  x", "/volume1/sales", "bob", 1, 0x0D00,
         ".*:[0-9]+ Samba would read share \\[dblname  x\\] at \\[/volume1/sales\\] otherwise"},
        {"two blanks in the path", "sales", "/volume1/a  b", "bob", 1, 0x0D00,
         ".*Samba would read share \\[sales\\] at \\[/volume1/a  b\\] otherwise"},
        {"a blank ending the path", "sales", "/volume1/trail ", "bob", 1, 0x0D00,
         ".*Samba would read share \\[sales\\] at \\[/volume1/trail \\] otherwise"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Share s = kListShares[0];
        s.name = row.name;
        s.path = row.path;
        s.read = row.read;
        s.fType = row.fType;
        DRAVSHARE t = testsupport::ShareTemplate(s);
        for (const char *old : {"sales", static_cast<const char *>(nullptr)}) {
            testsupport::LogCapture log;
            QLIBCErrSet(0);
            EXPECT_EQ(-1, DRAVShareDBSet(db.get(), old, &t)) << (old ? old : "new");
            EXPECT_EQ(row.code, QLIBCErrGet());
            log.ExpectHasAll({row.log});
        }
        DRAVSHARE *pShare = nullptr;
        ASSERT_EQ(0, DRAVShareDBGet(db.get(), "sales", &pShare));
        testsupport::ExpectShare(kListShares[0], pShare, "the record as it was");
        if (strcmp(row.name, "sales") != 0) {
            EXPECT_EQ(-1, DRAVShareDBGet(db.get(), row.name, &pShare));
            EXPECT_EQ(0x1400, QLIBCErrGet());
        }
        DRAVShareFree(pShare);
        EXPECT_EQ(0, DRAVShareDBDump(db.get()));
    }

    // A comment as Samba reads it: every run of blanks one blank, the blanks
    // at its ends kept inside its quotes.
    Share s = kListShares[0];
    s.comment = "  two   words  ";
    DRAVSHARE t = testsupport::ShareTemplate(s);
    ASSERT_EQ(0, DRAVShareDBSet(db.get(), "sales", &t));
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    db.reset();
    drav::SharePtr stored = testsupport::ShareNamed("sales");
    ASSERT_TRUE(stored);
    EXPECT_STREQ(" two words ", stored->szComment);
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::SambaValue samba = testsupport::TestparmValue(kSmbConf, "sales", "comment");
    ASSERT_TRUE(samba.ok) << samba.why;
    EXPECT_EQ(stored->szComment, samba.value);
}

// A stored entry holding a double quote (planted past the record's checks)
// cannot be written whole: the writer refuses and smb.conf stays as it was.
TEST(ShareWriter, EntryWithADoubleQuoteIsRefused) {
    testsupport::Appliance appliance;
    ASSERT_NO_FATAL_FAILURE(DumpListShares(appliance));
    const std::string before = ReadFile(kSmbConf);
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    for (const char *list : {"CORP\\a\"b", "bob,\"", "\"@sales team\""}) {
        Share s = kListShares[0];
        s.read = list;
        DRAVSHARE t = testsupport::ShareTemplate(s);
        drav::SharePtr share(DRAVShareAlloc(&t));
        ASSERT_TRUE(share);
        qlibc::MallocPtr<void> value(DRAVShareDBPack(share.get()));
        ASSERT_TRUE(value);
        const int cbValue = share->cbPacked - static_cast<int>(sizeof(DRAVSHARE)) + 56;
        ASSERT_EQ(0, QLIBCBdbSet(db->pDb, "SALES", 6, value.get(), cbValue)) << list;
        testsupport::LogCapture log;
        EXPECT_EQ(-1, DRAVShareDBDump(db.get())) << list;
        EXPECT_EQ(0x0D00, QLIBCErrGet()) << list;
        log.ExpectHasAll({".*:[0-9]+ list entry \\[.*\".*\\] holds a double quote",
                          ".*:[0-9]+ GeneralSectionDump\\(\\) failed!! key=SALES, draverr=0x0D00"});
        EXPECT_EQ(before, ReadFile(kSmbConf)) << list;
        EXPECT_EQ(std::vector<std::string>{}, TempFiles()) << list;
    }
}

// The cache reads names, values and lists of smb.conf as Samba does (testparm
// judges): runs of blanks squeezed, values trimmed, and list values split entry
// by entry at Samba's separators outside quotes, also when the value begins and
// ends with a quoted entry, as Samba's own tools write it. Written back, the
// file reads the same again.
TEST(ShareWriter, TheCacheReadsSmbConfAsSambaDoes) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile("/etc/group",
              ReadFile("/etc/group") + "sales team:x:102:Alice\nsemi;colon:x:103:bob\n");
    const std::vector<std::string> accounts = {"Alice", "bob", "@staff", "@sales team",
                                               "@semi;colon"};
    const struct Row {
        const char *section, *path, *comment, *read;
    } rows[] = {
        {"quoted", "/volume1/quoted", "", "\"@sales team\",\"@semi;colon\""},
        {"nobodies", "/volume1/nobodies", "", "nobody,\"@sales team\",Alice,nobody"},
        {"printed", "/volume1/printed", "", "nobody \"@sales team\" @semi;colon bob nobody"},
        {"semicolon", "/volume1/semicolon", "", "Alice;bob"},
        {"squeezed", "/volume1/squeezed", "", "\"@sales   team\" , bob"},
        {"unquoted", "/volume1/unquoted", "", "@sales team"},
        {"inside", "/volume1/inside", "", "\"Al\"ice,b\"o\"b"},
        {"dblname  x", "/volume1/a  b", "\"  c   d  \"", "bob"},
        {"trail", "/volume1/trail ", "plain  words ", "Alice"},
    };
    std::string conf = "[global]\n\tworkgroup=W\n";
    for (const Row &row : rows)
        conf += std::string("[") + row.section + "]\n\tpath=" + row.path +
                "\n\tcomment=" + row.comment + "\n\tread list=" + row.read + "\n";
    WriteFile(kSmbConf, conf);
    auto expectAsSamba = [&](const std::string &when) {
        SCOPED_TRACE(when);
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.section);
            // The section as Samba knows it.
            const std::string name =
                row.section == std::string("dblname  x") ? "dblname x" : row.section;
            DRAVSHARE *pShare = nullptr;
            ASSERT_EQ(0, DRAVShareDBGet(db.get(), name.c_str(), &pShare)) << "not in the cache";
            drav::SharePtr share(pShare);
            EXPECT_EQ(name, share->szName);
            for (const char *key : {"path", "comment"}) {
                testsupport::SambaValue samba = testsupport::TestparmValue(kSmbConf, name, key);
                ASSERT_TRUE(samba.ok) << samba.why;
                EXPECT_EQ(samba.value, strcmp(key, "path") == 0 ? share->szPath : share->szComment)
                    << key;
            }
            testsupport::SambaList samba = testsupport::TestparmList(kSmbConf, name, "read list");
            ASSERT_TRUE(samba.ok) << samba.why;
            std::vector<std::string> known;
            for (const std::string &e : samba.entries)
                if (std::find(accounts.begin(), accounts.end(), e) != accounts.end())
                    known.push_back(e);
            EXPECT_EQ(known, Entries(share->szReadList)) << samba.printed;
        }
    };
    expectAsSamba("as written by hand");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    db.reset();
    expectAsSamba("as the writer wrote it");
    ASSERT_EQ(0, DRAVShareDBRebuild());
    expectAsSamba("read back into a new cache");
}

// A check of smb.conf and the cache as written by hand, after the writer wrote
// the cache back, and after a rebuild from what it wrote.
void ExpectThroughAWrite(const std::function<void(const std::string &when)> &expect) {
    expect("as written by hand");
    {
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    }
    expect("as the writer wrote it");
    ASSERT_EQ(0, DRAVShareDBRebuild());
    expect("read back into a new cache");
}

// Shares that smb.conf holds (written by hand or by older software) are ones
// the file carries: a TAB, ESC, VT or CR inside a comment, a path or a
// reserved line, a path ending in a backslash on the file's last line. The
// cache keeps each as Samba (testparm) reads it and every write-back writes it
// so again, joining no line to another; a list entry holding a comma, which no
// comma list can hold, is left out rather than split into two. What a caller
// sets is still refused.
TEST(ShareWriter, SharesReadFromSmbConfAreKeptAsSambaReadsThem) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    appliance.Info({{"runsamba", "yes"}});
    testsupport::ShareAccounts();
    const struct Row {
        const char *name, *comment, *path, *read;
        std::vector<std::string> entries;  // of the read list, as the cache reads it
        std::vector<std::string> byHand;   // as Samba reads the hand-written list
    } rows[] = {
        {"tab", "a\tb", "/volume1/t\tb", "bob", {"bob"}, {"bob"}},
        {"escape", "colour \x1b[1m", "/volume1/e\x1bx", "bob", {"bob"}, {"bob"}},
        {"vtab", "v\vw", "/volume1/v\vw", "bob", {"bob"}, {"bob"}},
        {"cr", "c\rr", "/volume1/c\rr", "bob", {"bob"}, {"bob"}},
        {"comma",
         "",
         "/volume1/comma",
         "nobody,\"@CORP\\Sales, EU\",bob,nobody",
         {"bob"},
         {"@CORP\\Sales, EU", "bob"}},
        {"tail", "", "/volume1/back\\", "bob", {"bob"}, {"bob"}},  // the file's last line
    };
    std::string conf = "[global]\n\tworkgroup\t=\tCORP\n\trealm=CORP.LOCAL\n\tsecurity=ads\n";
    for (const Row &row : rows)
        conf += std::string(&row == rows ? "[" : "\n[") + row.name + "]\n\tcomment=" + row.comment +
                "\n\tread list=" + row.read + "\n\tpath=" + row.path;
    WriteFile(kSmbConf, conf);
    auto expectKept = [&](const std::string &when, bool byHand) {
        SCOPED_TRACE(when);
        testsupport::SambaValue workgroup =
            testsupport::TestparmValue(kSmbConf, "global", "workgroup");
        EXPECT_EQ("CORP", workgroup.value) << workgroup.why;
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            drav::SharePtr share = ExpectCommentAndPath(db.get(), row.name, row.comment, row.path);
            if (share) {
                EXPECT_EQ(row.entries, Entries(share->szReadList));
            }
            testsupport::SambaList list =
                testsupport::TestparmList(kSmbConf, row.name, "read list");
            std::erase(list.entries, "nobody");
            EXPECT_EQ(byHand ? row.byHand : row.entries, list.entries) << list.printed;
        }
    };
    expectKept("as written by hand", true);
    {
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    }
    expectKept("as the writer wrote it", false);
    ASSERT_EQ(0, DRAVShareDBRebuild());
    expectKept("read back into a new cache", false);

    // A caller never sets such a byte.
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    DRAVSHARE t = testsupport::ShareTemplate(
        {"fresh", "a\tb", "/volume1/fresh", "", "", "bob", 1, 1, 0, 0, 32});
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVShareDBSet(db.get(), nullptr, &t));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    DRAVSHARE *pShare = nullptr;
    EXPECT_EQ(-1, DRAVShareDBGet(db.get(), "fresh", &pShare));
    DRAVShareFree(pShare);
}

// A comment or path that a caller sets is written so that Samba (testparm)
// and the cache read it back as set, the next line kept apart from it: a
// comment holding a double quote bare, one ending in a backslash in quotes.
// What no form carries is refused (0x0D00) and nothing is stored.
TEST(ShareWriter, CommentsAndPathsReadBackAsSetOrAreRefused) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    ASSERT_NO_FATAL_FAILURE(DumpListShares(appliance));
    const struct Row {
        const char *what, *comment, *path;
        bool stored;
    } rows[] = {
        {"quotes inside", "say \"hi\"", "/volume1/sales", true},
        {"a quote first", "\"hi\" said", "/volume1/sales", true},
        {"quotes at the ends and inside", "\"a\" b \"c\"", "/volume1/sales", true},
        {"a comment ending in a backslash", "back\\", "/volume1/sales", true},
        {"a quote inside the path", "", "/volume1/a\"b", true},
        {"a quoted comment", "\"hi\"", "/volume1/sales", false},
        {"a quote ending the comment", "x\"", "/volume1/sales", false},
        {"a blank before a quote", " say \"hi\"", "/volume1/sales", false},
        {"a quote and a backslash", "say \"hi\"\\", "/volume1/sales", false},
        {"a path ending in a backslash", "", "/volume1/back\\", false},
        {"a quote ending the path", "", "/volume1/x\"", false},
    };
    const Share &sales = kListShares[0];
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        Share s = sales;
        s.comment = row.comment;
        s.path = row.path;
        DRAVSHARE t = testsupport::ShareTemplate(s);
        QLIBCErrSet(0);
        if (!row.stored) {
            EXPECT_EQ(-1, DRAVShareDBSet(db.get(), "sales", &t));
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            drav::SharePtr kept = testsupport::ShareNamed("sales");
            ASSERT_TRUE(kept);
            EXPECT_STREQ(sales.path, kept->szPath);
            EXPECT_STREQ(sales.comment, kept->szComment);
            continue;
        }
        ASSERT_EQ(0, DRAVShareDBSet(db.get(), "sales", &t));
        ASSERT_EQ(0, DRAVShareDBDump(db.get()));
        db.reset();
        for (const char *key : {"comment", "path", "guest ok"}) {
            testsupport::SambaValue samba = testsupport::TestparmValue(kSmbConf, "sales", key);
            ASSERT_TRUE(samba.ok) << samba.why;
            const char *want = strcmp(key, "comment") == 0 ? row.comment
                               : strcmp(key, "path") == 0  ? row.path
                                                           : "Yes";
            EXPECT_EQ(want, samba.value) << key << "\n" << ReadFile(kSmbConf);
        }
        ASSERT_EQ(0, DRAVShareDBRebuild());
        drav::SharePtr back = testsupport::ShareNamed("sales");
        ASSERT_TRUE(back);
        EXPECT_STREQ(row.comment, back->szComment);
        EXPECT_STREQ(row.path, back->szPath);
        // The next row starts from the share as it was.
        db.reset(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        DRAVSHARE first = testsupport::ShareTemplate(sales);
        ASSERT_EQ(0, DRAVShareDBSet(db.get(), "sales", &first));
        ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    }
}

// Samba's own reader (testparm) takes every entry of every list whole.
TEST(ShareWriter, SambaReadsEveryListEntryWhole) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    ASSERT_NO_FATAL_FAILURE(DumpListShares(appliance));
    auto withNobodies = [](std::vector<std::string> entries) {
        entries.insert(entries.begin(), "nobody");
        entries.push_back("nobody");
        return entries;
    };
    for (const Share &s : kListShares) {
        SCOPED_TRACE(s.name);
        const std::vector<std::string> noAccess = s.status & DRAV_SHARE_SUSPENDED
                                                      ? std::vector<std::string>{"@users"}
                                                      : Entries(s.noAccess);
        std::vector<std::string> valid = Entries(s.read);
        for (const std::string &w : Entries(s.write))
            if (std::find(valid.begin(), valid.end(), w) == valid.end()) valid.push_back(w);
        const struct {
            const char *key;
            std::vector<std::string> entries;
            bool anyOrder;  // the valid users come in hash order
        } lists[] = {
            {"invalid users", withNobodies(noAccess), false},
            {"valid users", withNobodies(valid), true},
            {"read list", withNobodies(Entries(s.read)), false},
            {"write list", withNobodies(Entries(s.write)), false},
        };
        for (const auto &l : lists) {
            testsupport::SambaList got = testsupport::TestparmList(kSmbConf, s.name, l.key);
            ASSERT_TRUE(got.ok) << got.why;
            std::vector<std::string> want = l.entries;
            if (l.anyOrder) {
                std::sort(want.begin(), want.end());
                std::sort(got.entries.begin(), got.entries.end());
            }
            EXPECT_EQ(want, got.entries) << l.key << ": " << got.printed;
        }
    }
}

// Shares that Samba (testparm) serves from a hand-written smb.conf stay in
// the cache and in every write-back: a section with comment lines, a line
// without '=', a header with blanks before '[', and a comment or path that
// holds a double quote and ends in a backslash (which Samba joins to the next
// line and so reads without it).
TEST(ShareWriter, SharesSambaServesSurviveARebuild) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    const struct Row {
        const char *name, *lines, *comment, *path;
    } rows[] = {
        {"commented", "\tpath=/volume1/c\n\t# a note\n\t; another\n\tcomment=kept\n", "kept",
         "/volume1/c"},
        {"loose", "\tpath=/volume1/l\n\tno equals sign here\n\tcomment=kept\n", "kept",
         "/volume1/l"},
        // Samba joins the empty line after each, as it joins any.
        {"quote comment", "\tpath=/volume1/q\n\tcomment=a\"b\\\n\n", "a\"b", "/volume1/q"},
        {"quote path", "\tcomment=p\n\tpath=/volume1/p\"q\\\n\n", "p", "/volume1/p\"q"},
    };
    std::string conf = "[global]\n\tworkgroup=CORP\n";
    for (const Row &row : rows) conf += std::string("[") + row.name + "]\n" + row.lines;
    conf += "   [indented]\n\tpath=/volume1/i\n\tcomment=kept\n";
    WriteFile(kSmbConf, conf);
    auto expectServed = [&](const std::string &when) {
        SCOPED_TRACE(when);
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        std::vector<Row> all(std::begin(rows), std::end(rows));
        all.push_back({"indented", "", "kept", "/volume1/i"});
        for (const Row &row : all) {
            SCOPED_TRACE(row.name);
            (void)ExpectCommentAndPath(db.get(), row.name, row.comment, row.path);
        }
    };
    ExpectThroughAWrite(expectServed);
}

// The shares Samba (testparm) reads of smb.conf: each section but the
// reserved ones.
std::vector<std::string> SambaShares() {
    const testsupport::ChildResult r =
        testsupport::RunChild({testsupport::kTestparm, "-s", "--suppress-prompt", kSmbConf});
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with('[') && line.ends_with(']') && line != "[global]" &&
            line != "[printers]" && line != "[home]")
            names.push_back(line.substr(1, line.size() - 2));
    return names;
}

// Sections written by hand that Samba reads otherwise than line by line: keys
// in another case or with blanks inside, text after a header's ']', a value
// that goes on in the next line, a section given twice, a header behind a
// NUL byte in [global], a path whose trailing TAB only quotes keep. The cache
// holds each share as Samba (testparm) reads it, and so does every write-back
// and the rebuild from it: no write changes what Samba serves.
TEST(ShareWriter, HandWrittenSectionsAreReadAsSambaReadsThem) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    using namespace std::string_literals;
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    const struct Row {
        const char *name, *comment, *path;
        std::vector<std::string> read;  // the read list's entries
    } rows[] = {
        {"cased", "C", "/volume1/cased", {"bob"}},
        {"blanks", "", "/volume1/blanks", {"Alice"}},
        {"noted", "after the note", "/volume1/noted", {}},
        {"before", "", "/volume1/before", {}},
        {"continued", "one [two]", "/volume1/continued", {"Alice", "bob"}},
        {"twice", "second", "/volume1/twice", {"bob"}},
        {"x", "behind a NUL", "/volume1/x", {}},
        {"tabbed", "", "/volume1/t\t", {}},
    };
    WriteFile(kSmbConf,
              "[global]\n\tworkgroup=CORP\n\t[x]\0 and more\n\tcomment=behind a NUL\n"
              "\tpath=/volume1/x\n"
              "[cased]\n\tPath=/volume1/cased\n\tCOMMENT=C\n\tRead List=bob\n"
              "[blanks]\n\tpath=/volume1/blanks\n\treadlist=bob\n\tREAD  LIST = Alice\n"
              "[before]\n\tpath=/volume1/before\n"
              "[noted] ; a note\n\tpath=/volume1/noted\n\tcomment=after the note\n"
              "[continued]\n\tpath=/volume1/continued\n\tread list=Alice, \\\n\t\tbob\n"
              "\tcomment=one \\\n[two]\n"
              "[twice]\n\tpath=/volume1/first\n\tcomment=first\n\tread list=bob\n"
              "[tabbed]\n\tpath=/volume1/t\t\"\n"
              "[TWICE]\n\tpath=/volume1/twice\n\tcomment=second\n"s);
    auto expectAsSamba = [&](const std::string &when) {
        SCOPED_TRACE(when);
        std::vector<std::string> want;
        for (const Row &row : rows) want.push_back(row.name);
        std::vector<std::string> samba = SambaShares(), cached;
        std::sort(want.begin(), want.end());
        std::sort(samba.begin(), samba.end());
        EXPECT_EQ(want, samba);
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        ASSERT_EQ(0, QLIBCBdbCursorSetType(db->pDb, QLIBBDB_CURSOR_FIRST));
        DRAVSHARE *pShare = nullptr;
        while (DRAVShareDBCursorGet(db.get(), &pShare) == 0) cached.push_back(pShare->szName);
        DRAVShareFree(pShare);
        std::sort(cached.begin(), cached.end());
        EXPECT_EQ(want, cached);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            drav::SharePtr share = ExpectCommentAndPath(db.get(), row.name, row.comment, row.path);
            if (!share) continue;
            EXPECT_EQ(row.read, Entries(share->szReadList));
            testsupport::SambaList list =
                testsupport::TestparmList(kSmbConf, row.name, "read list");
            std::erase(list.entries, "nobody");
            EXPECT_EQ(row.read, list.entries) << list.printed;
        }
    };
    ExpectThroughAWrite(expectAsSamba);
}

// What a setter stores reads back the same after a rebuild from smb.conf;
// what a rebuild would read otherwise is refused (0x0D00, nothing stored):
// an access type that a list holding "@users" contradicts, and Samba's
// Unix-group ("+") and netgroup ("&") entries, which the caches cannot find.
TEST(ShareWriter, SetRecordsReadBackOrAreRefused) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n");
    const struct Row {
        const char *what, *noAccess, *write, *read;
        int fType;
        bool stored;
    } rows[] = {
        {"read-write guests, users read-only", "", "", "@users", 2, false},
        {"read-only guests, users read-write", "", "Alice,@users", "", 1, false},
        {"no access, users read-only", "", "", "@users", 4, false},
        {"read-write, users shut out", "@users", "", "", 2, false},
        {"a Unix group", "", "", "+staff", 1, false},
        {"a netgroup", "", "&admins", "", 1, false},
        {"a Unix netgroup", "&+admins", "", "", 1, false},
        {"users read-only", "", "", "@users,bob", 1, true},
        {"users read-write", "", "Alice,@users", "@users", 2, true},
        {"users shut out", "@users", "Alice", "", 4, true},
        {"a group named alike", "", "", "@staff", 2, true},
        {"guests read-write", "", "Alice", "bob", 2, true},
    };
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    std::vector<Share> stored;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "s" + std::to_string(&row - rows);
        const std::string path = "/volume1/" + name;
        const Share s = {name.c_str(),
                         "",
                         path.c_str(),
                         row.noAccess,
                         row.write,
                         row.read,
                         row.fType,
                         1,
                         0,
                         0,
                         32};
        DRAVSHARE t = testsupport::ShareTemplate(s);
        QLIBCErrSet(0);
        EXPECT_EQ(row.stored ? 0 : -1, DRAVShareDBSet(db.get(), nullptr, &t));
        if (!row.stored) {
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            DRAVSHARE *pShare = nullptr;
            EXPECT_EQ(-1, DRAVShareDBGet(db.get(), name.c_str(), &pShare)) << "stored";
            DRAVShareFree(pShare);
        }
    }
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    db.reset();
    ASSERT_EQ(0, DRAVShareDBRebuild());
    drav::ShareDBPtr back(DRAVShareDBOpenDefault());
    ASSERT_TRUE(back);
    for (const Row &row : rows) {
        if (!row.stored) continue;
        SCOPED_TRACE(row.what);
        const std::string name = "s" + std::to_string(&row - rows);
        DRAVSHARE *pShare = nullptr;
        ASSERT_EQ(0, DRAVShareDBGet(back.get(), name.c_str(), &pShare));
        drav::SharePtr share(pShare);
        EXPECT_EQ(row.fType, share->fType);
        EXPECT_STREQ(row.noAccess, share->szNoAccessList);
        EXPECT_STREQ(row.write, share->szWriteList);
        EXPECT_STREQ(row.read, share->szReadList);
    }
}

// Another writer that changes smb.conf's [global] in the second of the
// cache's stored time: the next share write keeps its change (Samba reads
// the new workgroup), and the shares it added are in the cache.
TEST(ShareWriter, AnOutsideChangeInTheSameSecondIsKept) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup=OLD\n[a]\n\tpath=/volume1/a\n");
    {
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
    }
    struct stat before;
    ASSERT_EQ(0, stat(kSmbConf, &before));
    WriteFile("/usr/drav/etc/smb.conf.other",
              "[global]\n\tworkgroup=NEW\n\tadmin users=@staff\n[a]\n\tpath=/volume1/a\n");
    ASSERT_EQ(0, rename("/usr/drav/etc/smb.conf.other", kSmbConf));
    const struct timespec times[2] = {before.st_mtim, before.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, kSmbConf, times, 0));
    {
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        DRAVSHARE t =
            testsupport::ShareTemplate({"b", "", "/volume1/b", "", "", "bob", 1, 1, 0, 0, 32});
        ASSERT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t));
        ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    }
    for (const char *key : {"workgroup", "admin users"}) {
        testsupport::SambaValue samba = testsupport::TestparmValue(kSmbConf, "global", key);
        ASSERT_TRUE(samba.ok) << samba.why;
        EXPECT_EQ(strcmp(key, "workgroup") == 0 ? "NEW" : "@staff", samba.value) << key;
    }
}

TEST(ShareWriter, EmptyAndReservedOnly) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[printers]\n\tprintable = yes\n[home]\n\n[x]\n\tpath=/volume1/x\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDelete(db.get(), "x"));
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    EXPECT_EQ("[home]\n\t\n[printers]\n\tprintable = yes\n", ReadFile(kSmbConf));

    WriteFile(kSmbConf, "");
    ASSERT_EQ(0, DRAVShareDBRebuild());
    db.reset(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    EXPECT_EQ("", ReadFile(kSmbConf));
    EXPECT_EQ(-1, DRAVShareDBDump(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

TEST(ShareWriter, StoredRecordThatWouldAddLinesIsRefused) {
    testsupport::Appliance appliance;
    drav::ShareDBPtr db = FixtureDb();
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    const std::string before = ReadFile(kSmbConf);
    // Planted past the record's checks, straight into the cache.
    DRAVSHARE t = testsupport::ShareTemplate(kShares[0]);
    drav::SharePtr share(DRAVShareAlloc(&t));
    ASSERT_TRUE(share);
    share->szComment[0] = '\n';
    void *pValue = DRAVShareDBPack(share.get());
    ASSERT_NE(nullptr, pValue);
    const int cbValue = share->cbPacked - static_cast<int>(sizeof(DRAVSHARE)) + 56;
    ASSERT_EQ(0, QLIBCBdbSet(db->pDb, "PLAIN", 6, pValue, cbValue));
    free(pValue);
    EXPECT_EQ(-1, DRAVShareDBDump(db.get()));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(before, ReadFile(kSmbConf));
    EXPECT_EQ(std::vector<std::string>{}, TempFiles());

    // The same for a reserved section's line.
    ASSERT_EQ(0, DRAVShareDBDelete(db.get(), "plain"));
    qlibc::SzListPtr lines(QLIBCSzListAlloc(512));
    for (const char *line : {"global", "workgroup = CORP", "x\n[evil]"})
        ASSERT_GE(QLIBCSzListPush(qlibc::InOut(lines), line), 0);
    ASSERT_EQ(0, QLIBCListDBSet(db->pDb, "global", lines.get()));
    EXPECT_EQ(-1, DRAVShareDBDump(db.get()));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(before, ReadFile(kSmbConf));
}

TEST(ShareWriter, RemoveSameUsers) {
    const struct {
        const char *in;
        int rc;
        std::vector<std::string> entries;
    } cases[] = {
        {"", 0, {}},
        {"a", 1, {"a"}},
        {"a,b,a", 1, {"a", "b"}},
        {",,a,,", 1, {"a"}},
        {"Bob,bob,@g,@g", 1, {"Bob", "bob", "@g"}},
    };
    for (const auto &c : cases) {
        std::string list = c.in;
        ASSERT_EQ(c.rc, RemoveSameUsers(list.data())) << c.in;
        list.resize(strlen(list.c_str()));
        std::vector<std::string> got;
        size_t from = 0;
        while (!list.empty() && from <= list.size()) {
            size_t comma = list.find(',', from);
            got.push_back(list.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.entries;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got) << c.in;
    }
    EXPECT_EQ(-1, RemoveSameUsers(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// A writer killed anywhere leaves the old smb.conf or the whole new one.
TEST(ShareWriter, KilledWriterLeavesAWholeFile) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup = CORP\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    for (int i = 0; i < 400; ++i) {
        std::string name = "share" + std::to_string(i), path = "/volume1/" + name;
        DRAVSHARE t = {};
        t.szName = name.data();
        t.szPath = path.data();
        t.szReadList = const_cast<char *>("Alice,bob");
        t.fType = 1;
        ASSERT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t));
    }
    // The two files the writer alternates between.
    auto setComment = [](DRAV_SHARE_DB *pDB, const char *comment) {
        DRAVSHARE t = {};
        t.szName = const_cast<char *>("share0");
        t.szPath = const_cast<char *>("/volume1/share0");
        t.szComment = const_cast<char *>(comment);
        t.fType = 1;
        return DRAVShareDBSet(pDB, "share0", &t) == 0 && DRAVShareDBDump(pDB) == 0;
    };
    ASSERT_TRUE(setComment(db.get(), "B"));
    const std::string fileB = ReadFile(kSmbConf);
    ASSERT_TRUE(setComment(db.get(), "A"));
    const std::string fileA = ReadFile(kSmbConf);
    ASSERT_NE(fileA, fileB);
    db.reset();
    ASSERT_EQ(0, DRAVShareDBRebuild());

    std::mt19937 rng(12345);
    testsupport::KillAtRandomMoments(
        {{.rounds = 25, .fromMs = 2, .toMs = 32}}, rng,
        {.start =
             [&] {
                 return testsupport::StartChild([&] {
                     DRAV_SHARE_DB *pOwn = DRAVShareDBOpenDefault();
                     for (int i = 0; pOwn != nullptr; ++i)
                         if (!setComment(pOwn, i % 2 ? "A" : "B")) break;
                     return 1;
                 });
             },
         .afterKill =
             [&](const testsupport::KilledRound &round) {
                 EXPECT_TRUE(round.killed) << "the writer failed by itself";
                 const std::string now = ReadFile(kSmbConf);
                 EXPECT_TRUE(now == fileA || now == fileB) << now.size();
                 // The file parses back into every share; the next writer starts from it.
                 EXPECT_EQ(0, DRAVShareDBRebuild());
                 drav::ShareDBPtr back(DRAVShareDBOpenDefault());
                 DRAVSHARE *pShare = nullptr;
                 EXPECT_EQ(0, DRAVShareDBGet(back.get(), "share399", &pShare));
                 DRAVShareFree(pShare);
                 return round.killed && !::testing::Test::HasFailure();
             }});
}

}  // namespace
