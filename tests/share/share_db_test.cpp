// The share cache: built from smb.conf (stray lines, dropped sections, names
// that differ in case, reserved sections kept line for line), the stored
// layout of a record, its staleness against smb.conf and the deprecated mark
// that another process sees; and the share queries on volumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/lock_holder.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"

using testsupport::Inode;
using testsupport::ReadFile;
using testsupport::Word;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
constexpr const char *kDb = "/tmp/.db.dravshare.3810";

using Names = std::vector<std::string>;

// The shares of the cache in cursor order.
Names CursorNames(DRAV_SHARE_DB *pDB) {
    Names names;
    EXPECT_EQ(0, QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_FIRST));
    DRAVSHARE *pShare = nullptr;
    while (DRAVShareDBCursorGet(pDB, &pShare) == 0) names.push_back(pShare->szName);
    EXPECT_EQ(0xB500, QLIBCErrGet());
    DRAVShareFree(pShare);
    return names;
}

// A reserved section's stored list: its name as written, then its lines.
Names Reserved(DRAV_SHARE_DB *pDB, const char *szKey) {
    void *pValue = nullptr;
    int cbValue = 0;
    Names items;
    if (QLIBCBdbGet(pDB->pDb, szKey, static_cast<int>(strlen(szKey)) + 1, &pValue, &cbValue) == 0) {
        qlibc::SzListPtr list(QLIBCListDBUnpack(pValue, cbValue));
        for (int i = 0; list && i < list->nItem; ++i)
            items.push_back(QLIBCSzListGet(list.get(), i));
    }
    QLIBCBdbFree(pValue);
    return items;
}

std::string RawValue(DRAV_SHARE_DB *pDB, const char *szKey) {
    void *pValue = nullptr;
    int cbValue = 0;
    std::string value;
    if (QLIBCBdbGet(pDB->pDb, szKey, static_cast<int>(strlen(szKey)) + 1, &pValue, &cbValue) == 0)
        value.assign(static_cast<char *>(pValue), static_cast<size_t>(cbValue));
    QLIBCBdbFree(pValue);
    return value;
}

void SetMtime(const char *path, time_t when) {
    struct timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(0, utimes(path, tv)) << path;
}

const char kFixture[] =
    "; written by hand\n"
    "workgroup = stray\n"
    "[Global]\n"
    "\tworkgroup = CORP\n"
    "\n"
    "   security = user   \n"
    "[Docs]\n"
    "\tpath=/volume1/Docs\n"
    "\tread list=nobody,@users,ghost,bob\n"
    "\tenable recycle bin=yes\n"
    "[public]\n"
    "\tpath=/volume1/public\n"
    "\tcomment=\"Public files\"\n"
    "\tguest ok=yes\n"
    "\twriteable=yes\n"
    "\tunknown key=kept out\n"
    "[broken]\n"
    "\tpath=/volume1/broken\n"
    "\tthis line has no pair\n"
    "\tguest ok=yes\n"
    "[DOCS]\n"
    "\tpath=/volume1/second\n"
    "[printers]\n"
    "\tprintable = yes\n"
    "[after]\n"
    "\tpath=/volume1/after\n"
    "\tbrowseable=no\n"
    "\tencryption=show\n"
    "\tlenEncKey=16\n";

TEST(ShareDb, BuildFromSmbConf) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, kFixture);
    testsupport::LogCapture log;
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    // A line that is no pair is ignored, as Samba ignores it, and its share
    // kept; two names that differ in case are one section to Samba, under the
    // first name, its lines in file order (the first in key order among the
    // shares before it, the second after one out of that order).
    EXPECT_EQ((Names{"after", "broken", "Docs", "public"}), CursorNames(db.get()));
    EXPECT_TRUE(
        log.Has(".*section\\[broken\\]: line \\[this line has no pair\\] is no key = "
                "value, ignored"));
    EXPECT_TRUE(log.Has(".*DRAVShareDBSet failed. draverr=0x1300"));
    EXPECT_EQ((Names{"Global", "workgroup = CORP", "", "security = user"}),
              Reserved(db.get(), "#GLOBAL"));
    EXPECT_EQ((Names{"printers", "printable = yes"}), Reserved(db.get(), "#PRINTERS"));
    EXPECT_EQ(Names{}, Reserved(db.get(), "#HOME"));

    const struct {
        const char *lookup;
        testsupport::ShareFields share;
    } records[] = {
        {"public",
         {.name = "public",
          .comment = "Public files",
          .path = "/volume1/public",
          .noAccess = "",
          .write = "",
          .read = "",
          .fType = 2,
          .fBrowseable = 1,
          .lenEncKey = 32}},
        {"docs",
         {.name = "Docs",
          .comment = "",
          .path = "/volume1/second",
          .noAccess = "",
          .write = "",
          .read = "@users,bob",
          .fType = 1,
          .fBrowseable = 1,
          .status = 0x100,
          .lenEncKey = 32}},
        {"AFTER",
         {.name = "after",
          .comment = "",
          .path = "/volume1/after",
          .noAccess = "",
          .write = "",
          .read = "",
          .fType = 1,
          .fBrowseable = 1,
          .status = 0x3,
          .lenEncKey = 16}},
    };
    DRAVSHARE *pShare = nullptr;
    for (const auto &r : records) {
        ASSERT_EQ(0, DRAVShareDBGet(db.get(), r.lookup, &pShare)) << r.lookup;
        testsupport::ExpectShare(r.share, pShare, r.lookup);
    }
    ASSERT_EQ(0, DRAVShareDBGet(db.get(), "broken", &pShare));
    EXPECT_STREQ("/volume1/broken", pShare->szPath);
    EXPECT_EQ(-1, DRAVShareDBGet(db.get(), "missing", &pShare));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    DRAVShareFree(pShare);

    char stored[8];
    EXPECT_EQ(1, DRAVShareDBCheckExists(db.get(), "DOCS", 4, stored, sizeof(stored)));
    EXPECT_STREQ("Docs", stored);
    EXPECT_EQ(0, DRAVShareDBCheckExists(db.get(), "PUBLIC", 6, stored, 6));  // no room for NUL
    EXPECT_EQ(1, DRAVShareDBCheckExists(db.get(), "PUBLIC", 6, nullptr, 0));
    EXPECT_EQ(0, DRAVShareDBCheckExists(db.get(), "MISSING", 7, nullptr, 0));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    EXPECT_EQ(0, DRAVShareDBCheckExists(db.get(), "DOCS", 4, nullptr, 4));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    // Current: smb.conf has not changed since.
    DRAV_SHARE_DB *pDB = db.release();
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));
    db.reset(pDB);
}

// A key of `size` bytes that begins with `front` and ends with `back`.
std::string LongKey(std::string_view front, size_t size, char back) {
    std::string key(front);
    key.resize(size - 1, 'x');
    return key + back;
}

// Each line of a share section is read as Samba reads it, whatever way the
// reader takes through its bytes: runs of white space squeezed (also one that
// straddles eight or sixteen bytes, and one of a VT that a trim of blanks keeps), quotes
// around a whole line or a key, comment lines, a NUL, a CR, a key set twice,
// a line ending in a backslash (the next line is a line of its own), a key
// that differs only in case, a line of 64 KiB, keys whose lengths differ by
// 65,536 and that share their first and last bytes (in either order), and a
// last line without its newline. A reserved section's line that begins with
// '[' after blanks (no header) is kept without them.
TEST(ShareDb, BuildReadsEveryFormOfLine) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    using namespace std::string_view_literals;
    struct {
        std::string_view lines;
        const char *comment;
        int fBrowseable = 1;
        bool recycle = false;
    } cases[] = {
        {"\tcomment = a   b\t\tc  ", "a b\tc"},
        {"comment=abcdefg  h", "abcdefg h"},
        {"comment=abcdefg  hijklmnopqrstuvwxyz", "abcdefg hijklmnopqrstuvwxyz"},
        {"comment=abcdef\t\t\t\t\t\t\t\t\t\tg", "abcdef\tg"},
        {"\"comment=whole line quoted\"", "whole line quoted"},
        {"comment=\"  spaced  \"", " spaced "},
        {"  \"comment\"  =  quoted key", "quoted key"},
        {"\t enable   recycle  bin = yes", "", 1, true},
        {"\"enable recycle bin\" = yes", "", 1, true},
        // The quotes around the whole line go first.
        {"\"enable recycle bin\"=\"yes\"", ""},
        {"# comment=not this\n; comment=nor this\n   #comment=nor this", ""},
        {"comment=nul\0after"sv, "nul"},
        {"\0comment=after a nul"sv, ""},
        {"comment=dos line\r", "dos line"},
        {"comment=first\ncomment=second", "second"},
        // Samba joins the next line to one ending in a backslash, and matches a
        // key without regard to case or white space.
        {"comment=joined \\\n\tbrowseable=no", "joined browseable=no"},
        {"\v comment=after a VT", "after a VT"},
        {"COMMENT=upper key", "upper key"},
        {"no pair here\n=no key\n\"\"=quoted nothing", ""},
        {"comment", ""},
        {"", "short key first"},
        {"", "long key first"},
        {"", "after a 64 KiB line"},
        {"", "after many keys"},
    };
    const size_t n = std::size(cases);
    const std::string longComment = LongKey("comment", 7 + 65536, 't');
    const std::string shortFirst = "comment=short key first\n" + longComment + "=long";
    const std::string longFirst = longComment + "=long\ncomment=long key first";
    const std::string line64k = LongKey("b", 65536 - 3, 'e') + "=no\ncomment=after a 64 KiB line";
    cases[n - 4].lines = shortFirst;
    cases[n - 3].lines = longFirst;
    cases[n - 2].lines = line64k;
    // A section of many keys: one set before them and again after, one set
    // only after them.
    std::string many = "browseable=no";
    for (int k = 0; k < 40; ++k) many += "\nkey" + std::to_string(k) + "=" + std::to_string(k);
    many += "\nbrowseable=yes\ncomment=after many keys";
    cases[n - 1].lines = many;
    std::string conf = "[global]\n\tworkgroup = W\n\f[ff\n\v [vt\n\t[tab\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        conf += "[case" + std::to_string(i) + "]\n\tpath=/volume1/c\n" +
                std::string(cases[i].lines) + "\n";
    conf += "[last]\n\tpath=/volume1/last\n\tcomment=no newline";
    WriteFile(kSmbConf, conf);
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    DRAVSHARE *pShare = nullptr;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "case" + std::to_string(i);
        SCOPED_TRACE(std::string(cases[i].lines.substr(0, 80)));
        // A key of nothing but quotes drops its section, as it always did.
        if (cases[i].lines.find("\"\"=") != std::string_view::npos) {
            EXPECT_EQ(-1, DRAVShareDBGet(db.get(), name.c_str(), &pShare));
            continue;
        }
        ASSERT_EQ(0, DRAVShareDBGet(db.get(), name.c_str(), &pShare));
        EXPECT_STREQ(cases[i].comment, pShare->szComment);
        EXPECT_EQ(cases[i].fBrowseable, pShare->fBrowseable);
        EXPECT_EQ(cases[i].recycle, (pShare->status & DRAV_SHARE_RECYCLE_BIN) != 0);
    }
    ASSERT_EQ(0, DRAVShareDBGet(db.get(), "last", &pShare));
    EXPECT_STREQ("no newline", pShare->szComment);
    DRAVShareFree(pShare);
    EXPECT_EQ((Names{"global", "workgroup = W", "[ff", "[vt", "[tab"}),
              Reserved(db.get(), "#GLOBAL"));
}

TEST(ShareDb, StoredValueLayout) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    DRAVSHARE t = testsupport::ShareTemplate({.name = "docs",
                                              .comment = "",
                                              .path = "/v/d",
                                              .noAccess = "",
                                              .write = "",
                                              .read = "bob",
                                              .fType = 2,
                                              .fBrowseable = 1,
                                              .ftp = 5,
                                              .status = 0x142,
                                              .lenEncKey = 16});
    ASSERT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t));
    // Strings packed down from the end: read list, path, name; the empty ones
    // point at the last byte of the 52-byte header image and its strings.
    const std::string v = RawValue(db.get(), "DOCS");
    ASSERT_EQ(56u + 4 + 5 + 5, v.size());
    const uint32_t words[] = {0, 61, 65, 56, 65, 65, 52, 2, 1, 5, 0x142, 70, 66, 16};
    for (size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(words[i], Word(v, 4 * i)) << i;
    EXPECT_EQ(std::string("bob\0/v/d\0docs\0", 14), v.substr(56));

    // Unpacked into a buffer that held a larger record, the buffer keeps its size.
    DRAVSHARE big = t;
    big.szComment = const_cast<char *>("a much longer comment than the other one");
    drav::SharePtr held(DRAVShareAlloc(&big));
    ASSERT_TRUE(held);
    const int cbBig = held->cbAlloc;
    DRAVSHARE *pShare = held.release();
    ASSERT_EQ(0, DRAVShareDBUnPack(v.data(), &pShare));
    held.reset(pShare);
    EXPECT_EQ(cbBig, pShare->cbAlloc);
    EXPECT_EQ(static_cast<int>(sizeof(DRAVSHARE)) + 14, pShare->cbPacked);
    EXPECT_STREQ("docs", pShare->szName);
    EXPECT_STREQ("/v/d", pShare->szPath);
    EXPECT_STREQ("bob", pShare->szReadList);
    EXPECT_EQ(pShare->szComment, reinterpret_cast<char *>(pShare) + pShare->cbPacked - 1);
    EXPECT_EQ(0x142u, pShare->status);
    EXPECT_EQ(5, pShare->ftpPrivilege);
    EXPECT_EQ(16, pShare->lenEncKey);
    qlibc::MallocPtr<void> packed(DRAVShareDBPack(pShare));
    ASSERT_TRUE(packed);
    EXPECT_EQ(v, std::string(static_cast<char *>(packed.get()), v.size()));

    // A value of more bytes than a store packs in place: the same layout.
    const std::string longComment(3000, 'c');
    DRAVSHARE longOne = testsupport::ShareTemplate({.name = "long",
                                                    .comment = longComment.c_str(),
                                                    .path = "/v/l",
                                                    .noAccess = "",
                                                    .write = "",
                                                    .read = "",
                                                    .fType = 2,
                                                    .fBrowseable = 1});
    ASSERT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &longOne));
    const std::string lv = RawValue(db.get(), "LONG");
    ASSERT_EQ(56u + 5 + 3001 + 5, lv.size());
    EXPECT_EQ(0u, Word(lv, 0));
    EXPECT_EQ(static_cast<uint32_t>(lv.size()), Word(lv, 44));
    EXPECT_EQ("/v/l" + std::string(1, '\0') + longComment + std::string(1, '\0') + "long",
              lv.substr(56, lv.size() - 57));

    // Damaged values are refused before any byte is copied.
    const struct {
        const char *what;
        size_t word;
        uint32_t value;
    } damaged[] = {
        {"name offset past the end", 1, 70},
        {"path offset inside the header", 3, 51},
        {"value length", 11, 4000},
        {"record length", 12, 65},
    };
    for (const auto &d : damaged) {
        std::string bad = v;
        testsupport::PutWord(&bad, 4 * d.word, d.value);
        ASSERT_EQ(0, QLIBCBdbSet(db->pDb, "BAD", 4, bad.data(), static_cast<int>(bad.size())));
        EXPECT_EQ(-1, DRAVShareDBGet(db.get(), "bad", &pShare)) << d.what;
        EXPECT_EQ(0x4000, QLIBCErrGet()) << d.what;
    }
    std::string unterminated = v;
    unterminated.back() = 'x';
    ASSERT_EQ(0, QLIBCBdbSet(db->pDb, "BAD", 4, unterminated.data(), 70));
    EXPECT_EQ(-1, DRAVShareDBGet(db.get(), "bad", &pShare));
    ASSERT_EQ(0, QLIBCBdbSet(db->pDb, "BAD", 4, "short", 5));
    EXPECT_EQ(-1, DRAVShareDBGet(db.get(), "bad", &pShare));
    EXPECT_EQ(0x4000, QLIBCErrGet());
    char name[16];
    EXPECT_EQ(0, DRAVShareDBCheckExists(db.get(), "BAD", 3, name, sizeof(name)));
    EXPECT_EQ(0x4000, QLIBCErrGet());
}

TEST(ShareDb, SetAndDelete) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[a]\n\tpath=/volume1/a\n[b]\n\tpath=/volume1/b\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    DRAVSHARE t = {};
    t.szName = const_cast<char *>("A");
    t.szPath = const_cast<char *>("/volume1/new");
    t.fType = DRAV_SHARE_FTYPE_RO;
    EXPECT_EQ(-1, DRAVShareDBSet(db.get(), nullptr, &t));  // "a" is there
    EXPECT_EQ(0x1300, QLIBCErrGet());
    // Renamed in place, then over an existing share.
    EXPECT_EQ(0, DRAVShareDBSet(db.get(), "a", &t));
    t.szName = const_cast<char *>("b");
    EXPECT_EQ(0, DRAVShareDBSet(db.get(), "A", &t));
    EXPECT_EQ((Names{"b"}), CursorNames(db.get()));
    DRAVSHARE *pShare = nullptr;
    ASSERT_EQ(0, DRAVShareDBGet(db.get(), "B", &pShare));
    EXPECT_STREQ("/volume1/new", pShare->szPath);
    DRAVShareFree(pShare);
    const struct {
        const char *name, *path;
        int code;
    } refused[] = {{"bad/name", "/volume1/x", 0x1200},
                   {"x", "/volume1/../etc", 0x9A00},
                   {"x", "relative", 0x9A00}};
    for (const auto &r : refused) {
        t.szName = const_cast<char *>(r.name);
        t.szPath = const_cast<char *>(r.path);
        EXPECT_EQ(-1, DRAVShareDBSet(db.get(), nullptr, &t)) << r.name;
        EXPECT_EQ(r.code, QLIBCErrGet()) << r.name;
    }
    EXPECT_EQ(0, DRAVShareDBDelete(db.get(), "B"));
    EXPECT_EQ(-1, DRAVShareDBDelete(db.get(), "b"));
    EXPECT_EQ(0x2000, QLIBCErrGet());
    EXPECT_EQ(Names{}, CursorNames(db.get()));
}

// A cache opened before its source changed, checked after the change: what
// the check gives, then what a second check gives.
template <class DB, DB *(*kOpen)(), int (*kCheck)(DB **), void (*kClose)(DB *)>
std::pair<int, int> CheckAfter(const std::function<void()> &change) {
    DB *pDB = kOpen();
    if (pDB == nullptr) return {-9, -9};
    change();
    const int first = kCheck(&pDB);
    const int second = kCheck(&pDB);
    kClose(pDB);
    return {first, second};
}

// The source replaced by another writer within the same whole second: a new
// file renamed over it, or the same file written over in place at its size.
// The seconds stay; the nanoseconds, and for the new file the inode, differ.
void ChangeInTheSameSecond(const char *path, const std::string &added, bool inPlace) {
    struct stat before;
    ASSERT_EQ(0, stat(path, &before)) << path;
    std::string content = ReadFile(path);
    if (inPlace) {
        ASSERT_FALSE(content.empty());
        content.back() = content.back() == '\n' ? ' ' : '\n';
        qlibc::Fd fd(open(path, O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.Ok());
        ASSERT_EQ(static_cast<ssize_t>(content.size()),
                  pwrite(fd.Get(), content.data(), content.size(), 0));
    } else {
        const std::string temp = std::string(path) + ".new";
        WriteFile(temp, content + added);
        ASSERT_EQ(0, rename(temp.c_str(), path));
    }
    const struct timespec times[2] = {
        before.st_mtim, {before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1000) % 1000000000}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path, times, 0));
    struct stat after;
    ASSERT_EQ(0, stat(path, &after));
    ASSERT_EQ(before.st_mtime, after.st_mtime) << "the same second";
}

// The share, user and group caches see a change of smb.conf, /etc/passwd or
// /etc/group that falls in the second their stored time names; an older
// cache that holds only the seconds counts as changed once.
TEST(ShareDb, ChangesWithinTheSameSecondAreSeen) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup=OLD\n[old]\n\tpath=/volume1/old\n");
    using Share = DRAV_SHARE_DB;
    using User = DRAV_USER_DB;
    using Group = DRAV_GROUP_DB;
    const struct Row {
        const char *what, *source, *added;
        std::pair<int, int> (*check)(const std::function<void()> &);
    } rows[] = {
        {"share cache", kSmbConf, "[new]\n\tpath=/volume1/new\n",
         CheckAfter<Share, DRAVShareDBOpenDefault, DRAVShareDBCheckAndRebuild, DRAVShareDBClose>},
        {"user cache", "/etc/passwd", "carol:x:1040:100::/home/carol:/bin/sh\n",
         CheckAfter<User, DRAVUserDBOpen, DRAVUserDBCheckAndRebuild, DRAVUserDBClose>},
        {"group cache", "/etc/group", "extra:x:1041:\n",
         CheckAfter<Group, DRAVGroupDBOpenDefault, DRAVGroupDBCheckAndRebuild, DRAVGroupDBClose>},
    };
    for (const Row &row : rows) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (inPlace ? ", written in place" : ", replaced"));
            const std::pair<int, int> want = {1, 0};
            EXPECT_EQ(want,
                      row.check([&] { ChangeInTheSameSecond(row.source, row.added, inPlace); }));
        }
    }
    // What the share cache holds after the change is the new file's.
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    EXPECT_EQ((Names{"new", "old"}), CursorNames(db.get()));

    // A cache that an older build wrote holds the seconds alone: rebuilt once.
    ASSERT_EQ(0, QLIBCBdbDelete(db->pDb, "#DRAV@SYNC@STAT", 16));
    DRAV_SHARE_DB *pDB = db.release();
    EXPECT_EQ(1, DRAVShareDBCheckAndRebuild(&pDB));
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));
    DRAVShareDBClose(pDB);
}

TEST(ShareDb, StaleAndReplacedFiles) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[old]\n\tpath=/volume1/old\n");
    SetMtime(kSmbConf, 1000000);
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    ASSERT_NE(nullptr, pDB);
    struct stat st;
    ASSERT_EQ(0, stat(kDb, &st));
    EXPECT_GE(st.st_size, 8192);  // a built file is large enough to be kept
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));

    // Another process finds smb.conf changed and rebuilds; this handle, opened
    // before, sees the mark of its file and re-opens the new one unbuilt.
    WriteFile(kSmbConf, "[new]\n\tpath=/volume1/new\n");
    SetMtime(kSmbConf, 1000100);
    const ino_t before = Inode(kDb);
    EXPECT_EQ(0, testsupport::InChild([] {
                  drav::ShareDBPtr other(DRAVShareDBOpenDefault());
                  DRAVSHARE *pShare = nullptr;
                  int rc = other && DRAVShareDBGet(other.get(), "new", &pShare) == 0 ? 0 : 1;
                  DRAVShareFree(pShare);
                  return rc;
              }));
    const ino_t rebuilt = Inode(kDb);
    EXPECT_NE(before, rebuilt);
    EXPECT_EQ(1, DRAVShareDBCheckAndRebuild(&pDB));
    EXPECT_EQ(rebuilt, Inode(kDb));
    EXPECT_EQ((Names{"new"}), CursorNames(pDB));
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));

    // Only the time of smb.conf changed: rebuilt all the same.
    SetMtime(kSmbConf, 1000200);
    EXPECT_EQ(1, DRAVShareDBCheckAndRebuild(&pDB));
    EXPECT_NE(rebuilt, Inode(kDb));
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));

    // A file of 8191 bytes put in its place is rebuilt.
    WriteFile("/tmp/small", std::string(8191, 'x'));
    ASSERT_EQ(0, rename("/tmp/small", kDb));
    EXPECT_EQ(1, DRAVShareDBCheckAndRebuild(&pDB));
    EXPECT_EQ((Names{"new"}), CursorNames(pDB));
    DRAVShareDBClose(pDB);

    // A database without a sync time: neither rebuilt nor current, and the
    // handle is still given.
    ASSERT_EQ(0, unlink(kDb));
    QLIBBDB *raw = QLIBCBdbOpen(kDb, O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, raw);
    ASSERT_EQ(0, QLIBCBdbDeprecatedSet(raw, 0));
    DRAV_SHARE_DB unsynced = {raw};
    for (int i = 0; i < 300; ++i) {
        std::string name = "share" + std::to_string(i), path = "/volume1/" + name;
        DRAVSHARE t = {};
        t.szName = name.data();
        t.szPath = path.data();
        t.fType = DRAV_SHARE_FTYPE_RO;
        ASSERT_EQ(0, DRAVShareDBSet(&unsynced, nullptr, &t));
    }
    ASSERT_EQ(0, QLIBCBdbClose(raw));
    pDB = DRAVShareDBOpenDefault();
    ASSERT_NE(nullptr, pDB);
    EXPECT_EQ(-1, DRAVShareDBCheckAndRebuild(&pDB));
    DRAVSHARE *pShare = nullptr;
    EXPECT_EQ(0, DRAVShareDBGet(pDB, "SHARE299", &pShare));
    DRAVShareFree(pShare);
    DRAVShareDBClose(pDB);

    // A link planted at the temporary name is removed, never followed.
    WriteFile("/etc/victim", "keep\n");
    const std::string temp = "/tmp/.db.dravshare.tmp." + std::to_string(getpid());
    ASSERT_EQ(0, symlink("/etc/victim", temp.c_str()));
    EXPECT_EQ(0, DRAVShareDBRebuild());
    EXPECT_EQ("keep\n", ReadFile("/etc/victim"));
    EXPECT_FALSE(testsupport::Exists(temp));
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    EXPECT_EQ((Names{"new"}), CursorNames(db.get()));

    // Another file is made and filled from smb.conf.
    DRAV_SHARE_DB *pOther = nullptr;
    EXPECT_EQ(1, DRAVShareDBOpen(&pOther, "/tmp/other.db"));
    EXPECT_EQ(0, DRAVShareDBOpen(&pOther, "/tmp/other.db"));
    EXPECT_EQ((Names{"new"}), CursorNames(pOther));
    DRAVShareDBClose(pOther);
}

// Shares on an internal, a USB and an eSATA volume, plain and encrypted.
void QueryFixture() {
    testsupport::Appliance()
        .Volume("/volume1", 8)
        .Volume("/volumeUSB1/usbshare", 4)
        .Volume("/volumeSATA1/satashare", 4);
    testsupport::ShareAccounts();
    for (const char *dir : {"/volume1/public", "/volume1/data", "/volumeUSB1/usbshare/sub"})
        testsupport::MakeDirs(dir);
    WriteFile("/volume1/file", "x");
    WriteFile(kSmbConf,
              "[global]\n\tworkgroup=CORP\n"
              "[public]\n\tpath=/volume1/public\n"
              "[homes]\n\tpath=/volume1/homes\n"
              "[data]\n\tpath=/volume1/data\n"
              "[dataset]\n\tpath=/volume1/dataset\n"
              "[secret]\n\tpath=/volume1/secret\n\tencryption=yes\n"
              "[vault]\n\tpath=/volume1/vault\n\tencryption=no\n"
              "[usbshare1]\n\tpath=/volumeUSB1/usbshare\n"
              "[usbdeep]\n\tpath=/volumeUSB1/usbshare/sub\n"
              "[usbodd]\n\tpath=/volumeUSB1/usbshare1\n"
              "[usblocked]\n\tpath=/volumeUSB1/usbshare1-2\n\tencryption=show\n"
              "[satashare1]\n\tpath=/volumeSATA1/satashare\n");
}

TEST(ShareQueries, EnumerationByMask) {
    QueryFixture();
    const struct {
        int mask;
        Names names;
    } cases[] = {
        {0x1, {"data", "dataset", "homes", "public", "usbdeep", "usbodd"}},
        {0x2, {"usblocked", "usbshare1"}},
        {0x4, {"satashare1"}},
        {0x100, {"usblocked", "vault"}},
        {0x200, {"secret"}},
        {0x207,
         {"data", "dataset", "homes", "public", "satashare1", "secret", "usbdeep", "usblocked",
          "usbodd", "usbshare1"}},
        {0x307,
         {"data", "dataset", "homes", "public", "satashare1", "secret", "usbdeep", "usblocked",
          "usbodd", "usbshare1", "vault"}},
        {0x8, {}},
    };
    for (const auto &c : cases) {
        qlibc::SzListPtr list(QLIBCSzListAlloc(512));
        ASSERT_EQ(static_cast<int>(c.names.size()), DRAVShareEnum(qlibc::InOut(list), c.mask))
            << c.mask;
        Names got;
        for (int i = 0; i < list->nItem; ++i) got.push_back(QLIBCSzListGet(list.get(), i));
        EXPECT_EQ(c.names, got) << c.mask;
    }
    qlibc::SzListPtr list(QLIBCSzListAlloc(512));
    ASSERT_EQ(0, QLIBCSzListPush(qlibc::InOut(list), "kept"));
    for (int mask : {0, 0x308, 0x400, -1}) {
        QLIBCErrSet(0);
        EXPECT_EQ(0, DRAVShareEnum(qlibc::InOut(list), mask)) << mask;
        EXPECT_EQ(0x0D00, QLIBCErrGet()) << mask;
    }
    EXPECT_EQ(1, list->nItem);
    EXPECT_EQ(-1, DRAVShareEnum(nullptr, 1));

    for (const auto &[name, usb, sata] : {std::tuple{"usbshare1", 1, 0},
                                          {"USBLOCKED", 1, 0},
                                          {"usbdeep", 0, 0},
                                          {"usbodd", 0, 0},
                                          {"satashare1", 0, 1},
                                          {"public", 0, 0},
                                          {"none", 0, 0}}) {
        EXPECT_EQ(usb, BlShareIsUSB(name)) << name;
        EXPECT_EQ(sata, BlShareIsSATA(name)) << name;
    }
    EXPECT_EQ(0, BlShareIsUSB(nullptr));
    EXPECT_EQ(0, BlShareIsSATA(nullptr));
}

TEST(ShareQueries, ByNameAndPath) {
    QueryFixture();
    DRAVSHARE *pShare = nullptr;
    ASSERT_EQ(0, DRAVShareGet("PUBLIC", &pShare));
    EXPECT_STREQ("public", pShare->szName);
    EXPECT_EQ(-1, DRAVShareGet("nosuch", &pShare));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVShareGet(nullptr, &pShare));
    EXPECT_EQ(0x0D00, QLIBCErrGet());

    const struct {
        const char *path, *share;
    } byPath[] = {
        {"/volume1/data", "data"},
        {"/volume1/data/", "data"},
        {"/volume1/data/a/b", "data"},
        {"/volume1/dataset/x", "dataset"},
        {"/volume1/datax", nullptr},
        {"/volume1", nullptr},
        {"/volumeUSB1/usbshare/sub/f", "usbdeep"},
        {"/volumeUSB1/usbshare/other", "usbshare1"},
        {"/volumeUSB1/usbshare1-2/f", "usblocked"},
    };
    for (const auto &c : byPath) {
        int rc = DRAVShareGetByAttrStr(c.path, DRAV_SHARE_ATTR_PATH, &pShare);
        if (c.share == nullptr) {
            EXPECT_EQ(-1, rc) << c.path;
            EXPECT_EQ(0x1400, QLIBCErrGet()) << c.path;
        } else {
            ASSERT_EQ(0, rc) << c.path;
            EXPECT_STREQ(c.share, pShare->szName) << c.path;
        }
    }
    EXPECT_EQ(-1, DRAVShareGetByAttrStr("/volume1/data", 2, &pShare));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVShareGetByAttrStr(nullptr, 1, &pShare));
    DRAVShareFree(pShare);

    char path[16];
    ASSERT_EQ(0, DRAVSharePathGet("Public", path, 16));  // exactly room for the NUL
    EXPECT_STREQ("/volume1/public", path);
    // A cut path would name another directory: refused, the buffer empty.
    EXPECT_EQ(-1, DRAVSharePathGet("public", path, 15));
    EXPECT_EQ(0x0100, QLIBCErrGet());
    EXPECT_STREQ("", path);
    EXPECT_EQ(-1, DRAVSharePathGet("nosuch", path, 16));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVSharePathGet("public", path, 0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());

    const struct {
        const char *path, *volume;
    } volumes[] = {
        {"/volume1/public/a/b/c", "/volume1"},
        {"/volumeUSB1/usbshare/sub", "/volumeUSB1/usbshare"},
        {"/volumeSATA1/satashare", "/volumeSATA1/satashare"},
        {"/tmp/x", nullptr},
    };
    for (const auto &c : volumes) {
        char vol[64] = "old";
        if (c.volume == nullptr) {
            EXPECT_EQ(-1, DRAVShareVolPathGet(c.path, vol, sizeof(vol))) << c.path;
            EXPECT_EQ(0xBE00, QLIBCErrGet()) << c.path;
        } else {
            ASSERT_EQ(0, DRAVShareVolPathGet(c.path, vol, sizeof(vol))) << c.path;
            EXPECT_STREQ(c.volume, vol) << c.path;
        }
    }
    char vol[8];
    EXPECT_EQ(-1, DRAVShareVolPathGet("/volume1/x", vol, 0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());

    const struct {
        const char *path;
        int state;
    } folders[] = {{"/volume1/public", 1}, {"/volume1/file", 0},
                   {"/volume1/none", 0},   {"/", -1},
                   {"relative", -1},       {"", -1}};
    for (const auto &f : folders) EXPECT_EQ(f.state, DRAVShareCheckFolderState(f.path)) << f.path;
    EXPECT_EQ(-1, DRAVShareCheckFolderState(nullptr));

    char out[128];
    const std::string db = "/volume1/@eaDir/public/DRAV@.fileindexdb";
    EXPECT_EQ(static_cast<int>(db.size()), DRAVShareFIndexDBPathGet("public", out, sizeof(out)));
    EXPECT_EQ(db, out);
    const std::string queue = "/volume1/@eaDir/public/DRAV@file_index_queue";
    EXPECT_EQ(static_cast<int>(queue.size()),
              DRAVShareFIndexQueuePathGet("PUBLIC", out, sizeof(out)));
    EXPECT_EQ(queue, out);
    EXPECT_EQ(-1, DRAVShareFIndexDBPathGet("nosuch", out, sizeof(out)));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVShareFIndexQueuePathGet("public", nullptr, 8));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

TEST(ShareQueries, RecycleBin) {
    QueryFixture();
    const struct {
        const char *path;
        int inBin;
    } cases[] = {
        {"/volume1/data/#recycle/a", 1},
        {"/volume1/data/#recycle", 1},
        {"/volume1/data/#recycled", 0},
        {"/volume1/data/x/#recycle", 0},
        {"/volume1/data", 0},
        {"/volume1/homes/user/#recycle/file", 1},
        {"/volume1/homes/user/#recycle", 1},
        {"/volume1/homes/a/b/c/#recycle/f", 1},
        {"/volume1/homes/a/b/c/#recyclex", 0},
        {"/volume1/homes/@DH-CORP/1/user/#recycle", 0},
        {"/volume1/homes/@DH-CORP/#recycle/f", 1},
        {"/volume1/homes/#recycle", 1},
        {"/volume1/dataset/a/#recycle", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.inBin, DRAVShareIsShareRecycle(c.path)) << c.path;
    for (const char *bad : {"/elsewhere/#recycle", "/", "relative/#recycle"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(0, DRAVShareIsShareRecycle(bad)) << bad;
        EXPECT_EQ(0x0D00, QLIBCErrGet()) << bad;
    }
    EXPECT_EQ(0, DRAVShareIsShareRecycle(nullptr));
}

TEST(ShareQueries, WriterHoldsTheLock) {
    QueryFixture();
    testsupport::NamedLockHolder writer(0x46);
    ASSERT_TRUE(writer.Held());
    DRAVSHARE *pShare = nullptr;
    EXPECT_EQ(-1, DRAVShareGet("public", &pShare));
    EXPECT_EQ(0x0400, QLIBCErrGet());
    DRAVShareFree(pShare);
}

}  // namespace

namespace {

bool ShareFound(const char *szName) {
    DRAVSHARE *pShare = nullptr;
    const bool found = DRAVShareGet(szName, &pShare) == 0;
    DRAVShareFree(pShare);
    return found;
}

// A list of a share's record as stored, "" for none.
std::string ListOf(const char *szName, char *DRAVSHARE::*list) {
    DRAVSHARE *pShare = nullptr;
    std::string text;
    if (DRAVShareGet(szName, &pShare) == 0 && pShare->*list != nullptr) text = pShare->*list;
    DRAVShareFree(pShare);
    return text;
}

std::string StoredUser(const char *szName) {
    char szOut[128] = "";
    (void)USERGetRealUsername(szName, szOut, sizeof(szOut));
    return szOut;
}

// A file written over in place with text of the same length, its time put
// back into its whole second: only the nanoseconds differ.
void SameSizeInTheSameSecond(const char *path, const std::string &from, const std::string &to) {
    ASSERT_EQ(from.size(), to.size());
    struct stat before;
    ASSERT_EQ(0, stat(path, &before));
    std::string content = ReadFile(path);
    const size_t at = content.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    content.replace(at, from.size(), to);
    qlibc::Fd fd(open(path, O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.Ok());
    ASSERT_EQ(static_cast<ssize_t>(content.size()),
              pwrite(fd.Get(), content.data(), content.size(), 0));
    const struct timespec times[2] = {
        before.st_mtim, {before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1000) % 1000000000}};
    ASSERT_EQ(0, futimens(fd.Get(), times));
}

// Another process adds a share record to the default cache, leaving smb.conf
// alone: through the file in place, or through a copy renamed over it.
int AddRecordElsewhere(const char *szName, bool replaceFile) {
    const std::string copy = std::string(kDb) + ".copy";
    if (replaceFile) WriteFile(copy, ReadFile(kDb));
    DRAV_SHARE_DB *pDB = nullptr;
    if (replaceFile ? DRAVShareDBOpen(&pDB, copy.c_str()) != 0
                    : (pDB = DRAVShareDBOpenDefault()) == nullptr)
        return 1;
    DRAVSHARE t = {};
    t.szName = const_cast<char *>(szName);
    t.szPath = const_cast<char *>("/volume1/elsewhere");
    t.szComment = t.szNoAccessList = t.szWriteList = t.szReadList = const_cast<char *>("");
    t.fType = DRAV_SHARE_FTYPE_RO;
    const int rc = DRAVShareDBSet(pDB, nullptr, &t);
    DRAVShareDBClose(pDB);
    if (rc != 0) return 2;
    return replaceFile && rename(copy.c_str(), kDb) != 0 ? 3 : 0;
}

}  // namespace

// The share and user queries keep their caches open between calls: each call
// still sees every change that another process or writer made since the last
// one, as a query that opened the cache afresh would.
TEST(ShareDb, QueriesKeptOpenSeeEveryChange) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf,
              "[global]\n\tworkgroup=OLD\n[listed]\n\tpath=/volume1/listed\n"
              "\tread list = frank\n\twrite list = @crew\n[old]\n\tpath=/volume1/old\n");
    const struct Row {
        const char *what;
        std::function<bool()> seen;
        std::function<void()> change;
    } rows[] = {
        {"a record written into the cache file in place by another process",
         [] { return ShareFound("inplace"); },
         [] {
             ASSERT_EQ(0,
                       testsupport::InChild([] { return AddRecordElsewhere("inplace", false); }));
         }},
        {"the cache file replaced by another process", [] { return ShareFound("swapped"); },
         [] {
             ASSERT_EQ(0, testsupport::InChild([] { return AddRecordElsewhere("swapped", true); }));
         }},
        {"smb.conf replaced within the same second", [] { return ShareFound("new"); },
         [] { ChangeInTheSameSecond(kSmbConf, "[new]\n\tpath=/volume1/new\n", false); }},
        {"smb.conf written over in place within the same second", [] { return ShareFound("odd"); },
         [] {
             SameSizeInTheSameSecond(kSmbConf, "[old]\n\tpath=/volume1/old",
                                     "[odd]\n\tpath=/volume1/odd");
         }},
        {"the folder of smb.conf's folder replaced by another", [] { return ShareFound("moved"); },
         [] {
             std::filesystem::copy("/usr/drav", "/usr/drav.new",
                                   std::filesystem::copy_options::recursive);
             WriteFile("/usr/drav.new/etc/smb.conf",
                       ReadFile(kSmbConf) + "[moved]\n\tpath=/volume1/moved\n");
             ASSERT_EQ(0, rename("/usr/drav", "/usr/drav.old"));
             // The old folder stays, and with it the files the caches read.
             ASSERT_EQ(0, rename("/usr/drav.new", "/usr/drav"));
         }},
        {"/etc/passwd replaced within the same second",
         [] { return StoredUser("CAROL") == "carol"; },
         [] {
             ChangeInTheSameSecond("/etc/passwd", "carol:x:1040:100::/home/carol:/bin/sh\n", false);
         }},
        {"/etc/passwd written over in place within the same second",
         [] { return StoredUser("BOB") == "Bob"; },
         [] { SameSizeInTheSameSecond("/etc/passwd", "bob:x:1027", "Bob:x:1027"); }},
        {"the user cache rebuilt by another process after a change of /etc/passwd",
         [] { return StoredUser("DAN") == "dan"; },
         [] {
             ASSERT_EQ(0, testsupport::InChild([] {
                           WriteFile("/etc/passwd", ReadFile("/etc/passwd") +
                                                        "dan:x:1041:100::/home/dan:/bin/sh\n");
                           return DRAVUserDBRebuild() == 0 ? 0 : 1;
                       }));
         }},
        // The build of the share cache reads the user and group caches the
        // process keeps: a name they gained since is in its lists.
        {"a user added to /etc/passwd within the same second, in the next build's list",
         [] { return ListOf("listed", &DRAVSHARE::szReadList) == "frank"; },
         [] {
             ChangeInTheSameSecond("/etc/passwd", "frank:x:1044:100::/home/frank:/bin/sh\n", false);
             ChangeInTheSameSecond(kSmbConf, "# built again\n", false);
         }},
        {"a group added to /etc/group within the same second, in the next build's list",
         [] { return ListOf("listed", &DRAVSHARE::szWriteList) == "@crew"; },
         [] {
             ChangeInTheSameSecond("/etc/group", "crew:x:102:bob\n", false);
             ChangeInTheSameSecond(kSmbConf, "# built again\n", false);
         }},
        // No notice tells a mount: the cache must see it all the same.
        {"another file mounted over /etc/passwd", [] { return StoredUser("ERIN") == "erin"; },
         [] {
             WriteFile("/tmp/passwd.bound",
                       ReadFile("/etc/passwd") + "erin:x:1042:100::/home/erin:/bin/sh\n");
             ASSERT_EQ(0, mount("/tmp/passwd.bound", "/etc/passwd", nullptr, MS_BIND, nullptr));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The query before the change keeps the caches open.
        (void)ShareFound("old");
        EXPECT_EQ("Alice", StoredUser("ALICE"));
        EXPECT_FALSE(row.seen());
        row.change();
        EXPECT_TRUE(row.seen());
    }

    // A forked child queries with the parent's caches open, and the parent
    // goes on with them afterwards.
    ASSERT_TRUE(ShareFound("new"));
    EXPECT_EQ(0, testsupport::InChild(
                     [] { return ShareFound("new") && StoredUser("CAROL") == "carol" ? 0 : 1; }));
    EXPECT_TRUE(ShareFound("new"));
    EXPECT_EQ("carol", StoredUser("CAROL"));
}

namespace {

// The cache file's time put a minute back, as a file left alone for long has
// it: a lookup then trusts what it read while the file stays as it is.
void Aged(const char *path) {
    struct stat st;
    ASSERT_EQ(0, stat(path, &st));
    qlibc::Fd fd(open(path, O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.Ok());
    const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 60, 0}};
    ASSERT_EQ(0, futimens(fd.Get(), times));
}

// The name of the share found for a path through a handle, or "" with the
// error code after it.
std::string HolderOf(DRAV_SHARE_DB *pDB, const char *szPath) {
    DRAVSHARE *pShare = nullptr;
    const int rc = pDB != nullptr ? DRAVShareDBGetByAttrStr(pDB, szPath, 1, &pShare)
                                  : DRAVShareGetByAttrStr(szPath, 1, &pShare);
    char error[16];
    (void)snprintf(error, sizeof(error), "0x%04X", QLIBCErrGet());
    const std::string name = rc == 0 ? pShare->szName : error;
    DRAVShareFree(pShare);
    return name;
}

}  // namespace

// A lookup by path answers from what it read of a file left unchanged: the
// first share in key order that holds the path, and after every change by
// another process or through the same handle, what a walk over the records
// would answer.
TEST(ShareDb, LookupByPathSeesEveryChange) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf,
              "[global]\n\tworkgroup=CORP\n[zz]\n\tpath=/volume1/a\n[bb]\n\tpath=/volume1/a/b\n");
    const struct Row {
        const char *what;
        std::function<void()> change;
        const char *path, *holder;
    } rows[] = {
        {"the first in key order, not the longest path", [] {}, "/volume1/a/b/c", "bb"},
        {"a share added in place by another process",
         [] {
             ASSERT_EQ(0,
                       testsupport::InChild([] { return AddRecordElsewhere("inplace", false); }));
         },
         "/volume1/elsewhere/x", "inplace"},
        {"the cache file replaced by another process",
         [] {
             ASSERT_EQ(0,
                       testsupport::InChild([] { return AddRecordElsewhere("elsewhere", true); }));
         },
         "/volume1/elsewhere", "elsewhere"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ("zz", HolderOf(nullptr, "/volume1/a"));
        Aged(kDb);
        ASSERT_EQ("zz", HolderOf(nullptr, "/volume1/a/x"));
        row.change();
        EXPECT_EQ(row.holder, HolderOf(nullptr, row.path));
    }

    // Writes through the handle that answers reach its file later.
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    ASSERT_NE(nullptr, pDB);
    Aged(kDb);
    EXPECT_EQ("bb", HolderOf(pDB, "/volume1/a/b/c"));
    DRAVSHARE *pShare = nullptr;
    ASSERT_EQ(0, DRAVShareDBGet(pDB, "bb", &pShare));
    pShare->szName = const_cast<char *>("aa");
    ASSERT_EQ(0, DRAVShareDBSet(pDB, "bb", pShare));
    DRAVShareFree(pShare);
    EXPECT_EQ("aa", HolderOf(pDB, "/volume1/a/b/c"));
    ASSERT_EQ(0, DRAVShareDBDelete(pDB, "aa"));
    EXPECT_EQ("zz", HolderOf(pDB, "/volume1/a/b/c"));
    // None holds it: the buffer holds the last share in key order.
    pShare = nullptr;
    EXPECT_EQ(-1, DRAVShareDBGetByAttrStr(pDB, "/volume2", 1, &pShare));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    ASSERT_NE(nullptr, pShare);
    EXPECT_STREQ("zz", pShare->szName);
    DRAVShareFree(pShare);
    DRAVShareDBClose(pDB);
}
