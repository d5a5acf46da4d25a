// Share records: the packed block, the name rules and name classes, and the
// record that one share section of smb.conf becomes (list precedence, quoted
// list entries, access pairs, encryption values, default bits of the model,
// FTP keys).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_service.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"

using testsupport::WriteFile;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

using testsupport::ShareAccounts;

// Builds the key table that stands for one parsed section of smb.conf. The caller owns it through
// the returned pointer and has to keep it alive for as long as it passes the raw pointer on.
qlibc::SzHashPtr Section(const Pairs &pairs) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    // The check is an EXPECT because gtest's fatal ASSERT macros can only be used in functions
    // that return void. A key that could not be stored is reported here, and the shorter table is
    // still returned.
    for (const auto &[k, v] : pairs)
        EXPECT_GE(QLIBCSzHashSetValue(qlibc::InOut(hash), k.c_str(), v.c_str()), 0) << k;
    return hash;
}

// The record returned only borrows both strings, and every other field is zero or null. It serves
// as input for DRAVShareAlloc, is not one packed block itself and must not go to DRAVShareFree.
// The casts are there because the fields are plain char pointers.
DRAVSHARE Template(const char *name, const char *path) {
    DRAVSHARE t = {};
    t.szName = const_cast<char *>(name);
    t.szPath = const_cast<char *>(path);
    return t;
}

// Pins the memory layout byte by byte, so a change to the packing order, to the size sum or to the
// shared empty string shows up here.
TEST(ShareRecord, StringsArePackedDownFromTheBlocksEnd) {
    DRAVSHARE t = Template("docs", "/volume1/docs");
    t.fType = 2;
    t.fBrowseable = 1;
    t.status = 0x40;
    t.lenEncKey = 32;
    drav::SharePtr share(DRAVShareAlloc(&t));
    ASSERT_TRUE(share);
    // The strings count with their terminators: "docs" takes 5 bytes and "/volume1/docs" takes 14.
    // The four strings left null add nothing to the size.
    const int size = static_cast<int>(sizeof(DRAVSHARE)) + 5 + 14;
    EXPECT_EQ(size, share->cbAlloc);
    EXPECT_EQ(size, share->cbPacked);
    // Address of the block's final byte, which is the terminator of the name, since the name is
    // packed first and ends the block.
    const char *last = reinterpret_cast<const char *>(share.get()) + size - 1;
    EXPECT_EQ(last - 4, share->szName);
    EXPECT_EQ(share->szName - 14, share->szPath);
    // Strings that were null in the template become empty strings, not null pointers. They all
    // point at the name's terminator, so they cost no space, and writing through one of them would
    // touch the byte that ends the name.
    for (const char *empty :
         {share->szComment, share->szNoAccessList, share->szWriteList, share->szReadList})
        EXPECT_EQ(last, empty);
    EXPECT_STREQ("docs", share->szName);
    EXPECT_STREQ("/volume1/docs", share->szPath);
    EXPECT_EQ(0x40u, share->status);

    // Two more strings show the whole order. From the end of the block downwards come name,
    // comment, path and read list. "c" adds 2 bytes and "bob" adds 4.
    t.szComment = const_cast<char *>("c");
    t.szReadList = const_cast<char *>("bob");
    drav::SharePtr full(DRAVShareAlloc(&t));
    ASSERT_TRUE(full);
    EXPECT_EQ(size + 2 + 4, full->cbPacked);
    EXPECT_EQ(full->szName - 2, full->szComment);
    EXPECT_EQ(full->szComment - 14, full->szPath);
    EXPECT_EQ(full->szPath - 4, full->szReadList);
    // The string packed last begins right where the structure ends, so the block has neither a gap
    // nor spare bytes.
    EXPECT_EQ(reinterpret_cast<char *>(full.get()) + sizeof(DRAVSHARE), full->szReadList);
    // Freeing null has to be harmless.
    DRAVShareFree(nullptr);
}

// A refused template gives null plus an error code that tells the reason: 0x0D00 for missing
// strings, negative numbers and control characters, 0x1200 for a name that breaks the name rule,
// 0x9A00 for a path that is relative or has a "." or ".." component.
TEST(ShareRecord, AllocRefusals) {
    struct Case {
        const char *what;
        DRAVSHARE t;
        int code;
    };
    // Takes the template by value, so each case changes its own copy and the shared good one stays
    // as it is.
    auto with = [](DRAVSHARE t, auto change) {
        change(t);
        return t;
    };
    const DRAVSHARE ok = Template("docs", "/volume1/docs");
    // Apart from the missing strings, each case breaks one thing in an otherwise good template. A
    // line feed in a comment matters because the text after it, here "[evil]", would read as a
    // section header of its own once written to smb.conf.
    const Case cases[] = {
        {"no name", Template(nullptr, "/v"), 0x0D00},
        {"no path", Template("docs", nullptr), 0x0D00},
        {"negative type", with(ok, [](DRAVSHARE &t) { t.fType = -1; }), 0x0D00},
        {"negative browse", with(ok, [](DRAVSHARE &t) { t.fBrowseable = -1; }), 0x0D00},
        {"negative ftp", with(ok, [](DRAVSHARE &t) { t.ftpPrivilege = -1; }), 0x0D00},
        {"line feed in comment",
         with(ok, [](DRAVSHARE &t) { t.szComment = const_cast<char *>("a\n[evil]"); }), 0x0D00},
        {"carriage return in list",
         with(ok, [](DRAVSHARE &t) { t.szWriteList = const_cast<char *>("bob\r"); }), 0x0D00},
        {"tab in path", Template("docs", "/volume1/\tx"), 0x0D00},
        {"bad name", Template("a/b", "/volume1/x"), 0x1200},
        {"relative path", Template("docs", "volume1/docs"), 0x9A00},
        {"dot-dot component", Template("docs", "/volume1/../etc"), 0x9A00},
        {"trailing dot-dot", Template("docs", "/volume1/.."), 0x9A00},
        {"dot component", Template("docs", "/volume1/./docs"), 0x9A00},
    };
    for (const Case &c : cases) {
        // Clears the code left by the case before, so that a refusal which sets no code cannot
        // pass on an old value.
        QLIBCErrSet(0);
        EXPECT_EQ(nullptr, DRAVShareAlloc(&c.t)) << c.what;
        EXPECT_EQ(c.code, QLIBCErrGet()) << c.what;
    }
    EXPECT_EQ(nullptr, DRAVShareAlloc(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    // Only a component that is exactly "." or ".." is refused. Names that merely begin with dots,
    // the root itself and a trailing slash are all accepted.
    for (const char *path : {"/volume1/.docs", "/volume1/..x", "/", "/volume1/docs/"}) {
        DRAVSHARE t = Template("docs", path);
        drav::SharePtr share(DRAVShareAlloc(&t));
        EXPECT_TRUE(share) << path;
    }
}

// Covers length, characters and reserved words. Blanks, dots, hyphens and underscores are fine
// inside a name, but it may not start with a hyphen or a blank, nor end with a blank.
TEST(ShareRecord, NameRule) {
    // Each kana is three bytes in UTF-8, so this name has 32 characters in 96 bytes. It is
    // accepted, and one more letter makes it fail, which shows that the limit of 32 counts
    // characters and not bytes.
    const std::string thirtyTwoKana = [] {
        std::string s;
        for (int i = 0; i < 32; ++i) s += "\xe3\x81\x82";
        return s;
    }();
    const struct {
        std::string name;
        int accepted;
    } cases[] = {
        {"docs", 1},
        {"My Share_1.2-x", 1},
        {std::string(32, 'a'), 1},
        {std::string(33, 'a'), 0},
        {thirtyTwoKana, 1},
        {thirtyTwoKana + "a", 0},
        {"", 0},
        {"-docs", 0},
        {" docs", 0},
        {"docs ", 0},
        {"do-cs ", 0},
        {"a/b", 0},
        {"a,b", 0},
        {"a@b", 0},
        {"a\\b", 0},
        {"a:b", 0},
        {".docs", 1},
        {"...", 1},
        // Mended: names that escape a directory or come back as reserved sections.
        {".", 0},
        {"..", 0},
        {"global", 0},
        {"GLOBAL", 0},
        {"Home", 0},
        {"printers", 0},
        {"PRINTERS", 0},
        {"homes", 1},
        {"globals", 1},
    };
    // The answer is a plain 1 or 0. Null counts as a bad name and gives 0, not an error value.
    for (const auto &c : cases) EXPECT_EQ(c.accepted, BlQLIBIsShareName(c.name.c_str())) << c.name;
    EXPECT_EQ(0, BlQLIBIsShareName(nullptr));
}

// Goes through the helpers that read a section header and those that turn the "guest ok" and
// "writeable" pair into fType and back.
TEST(ShareRecord, SectionNamesAndAccessPairs) {
    // Reserved names match in any case and as a whole: "globalx" is an ordinary share, and so is
    // "homes", although "home" is reserved. Only null is an error, told apart by -1.
    for (const char *reserved : {"global", "Global", "HOME", "printers"})
        EXPECT_EQ(1, ShareSectionTypeGet(reserved)) << reserved;
    for (const char *share : {"homes", "docs", "", "globalx"})
        EXPECT_EQ(0, ShareSectionTypeGet(share)) << share;
    EXPECT_EQ(-1, ShareSectionTypeGet(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());

    // The name runs from the first bracket to the last closing one, so "[a]b]c" gives "a]b", and
    // blanks inside the brackets are kept. Without a closing bracket the rest of the line is
    // taken, and without any bracket the whole line.
    const struct {
        const char *line;
        int cb;
        const char *name;
    } lines[] = {
        {"[docs]", 64, "docs"}, {"  [ my share ] trailing", 64, " my share "},
        {"[a]b]c", 64, "a]b"},  {"[open", 64, "open"},
        {"plain", 64, "plain"}, {"[abcdef]", 4, "abc"},
        {"[ab]", 3, "ab"},
    };
    // The size passed on is the one from the table and not that of the buffer, which lets the
    // short cases show truncation. With 4 bytes "[abcdef]" becomes "abc" plus the terminator, and
    // the call still reports success.
    for (const auto &l : lines) {
        char buf[64];
        ASSERT_EQ(0, ShareParseSectionName(l.line, buf, l.cb)) << l.line;
        EXPECT_STREQ(l.name, buf) << l.line;
    }
    // A size of zero leaves no room even for a terminator, so it is refused and not treated as
    // truncation.
    char buf[8];
    EXPECT_EQ(-1, ShareParseSectionName(nullptr, buf, 8));
    EXPECT_EQ(-1, ShareParseSectionName("[x]", buf, 0));

    // Three pairs have a meaning: yes/yes is 2, yes/no is 1 and no/no is 4. Writeable without
    // guest access is refused with 0x8000, as is any spelling other than lower-case yes or no. A
    // missing value gives 0x0D00 instead.
    const struct {
        const char *guest, *writeable;
        int fType, code;
    } pairs[] = {
        {"yes", "yes", 2, 0},         {"yes", "no", 1, 0},          {"no", "no", 4, 0},
        {"no", "yes", -1, 0x8000},    {"Yes", "yes", -1, 0x8000},   {"yes", "maybe", -1, 0x8000},
        {nullptr, "yes", -1, 0x0D00}, {"yes", nullptr, -1, 0x0D00},
    };
    for (const auto &p : pairs) {
        QLIBCErrSet(0);
        EXPECT_EQ(p.fType, ShareFTypeGetFromConf(p.guest, p.writeable));
        EXPECT_EQ(p.code, QLIBCErrGet());
    }

    // fType is read as bits on the way back, and the strictest one wins: 7 has bit 4 set and gives
    // no/no, while 3 holds bits 2 and 1 and gives yes/yes.
    const struct {
        int fType;
        const char *guest, *writeable;
    } back[] = {
        {4, "no", "no"}, {7, "no", "no"}, {2, "yes", "yes"}, {3, "yes", "yes"}, {1, "yes", "no"}};
    for (const auto &b : back) {
        // Four bytes are exactly enough for "yes" and its terminator.
        char g[4], w[8];
        ASSERT_EQ(0, ShareFTypeSetToConf(b.fType, g, w, sizeof(g), sizeof(w))) << b.fType;
        EXPECT_STREQ(b.guest, g);
        EXPECT_STREQ(b.writeable, w);
    }
    // A value outside the known bits, such as 8, gets 0xB600, while zero, with no bit at all, gets
    // 0x0D00. A buffer of 3 bytes is refused and not filled with a cut-off word.
    char g[4], w[4];
    EXPECT_EQ(-1, ShareFTypeSetToConf(8, g, w, 4, 4));
    EXPECT_EQ(0xB600, QLIBCErrGet());
    EXPECT_EQ(-1, ShareFTypeSetToConf(0, g, w, 4, 4));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, ShareFTypeSetToConf(1, g, w, 3, 4));
    EXPECT_EQ(-1, ShareFTypeSetToConf(1, nullptr, w, 4, 4));
}

// A service name gives its id only if the model's defaults support that service. Zero stands for
// an unknown name as well as for an unsupported service, so callers cannot tell these two apart by
// the id.
TEST(ServiceId, NamesAnswerOnlyForSupportedServices) {
    testsupport::Appliance().Defaults({{"supportweb", "yes"},
                                       {"supportmediaservice", "YES"},
                                       {"supportmysql", "yes"},
                                       {"support_download", "yes"},
                                       {"netbkp", "no"}});
    // Names match in any case. "download" and "mysql" give 0 although their support keys are set
    // to yes, so a key in the defaults is not enough to make a name a service share.
    const struct {
        const char *name;
        int id;
    } cases[] = {
        {"web", 1},   {"Web", 1},       {"WEB", 1},     {"photo", 2}, {"Photo", 2}, {"video", 5},
        {"music", 6}, {"NetBackup", 0}, {"vigilox", 0}, {"homes", 0}, {"HOMES", 0}, {"download", 0},
        {"mysql", 0}, {"spool", 0},     {"pgsql", 0},   {"docs", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.id, DRAVServiceIdGet(c.name)) << c.name;
    // An empty name also gives 0 but sets an error code, which is why the code is cleared first.
    QLIBCErrSet(0);
    EXPECT_EQ(0, DRAVServiceIdGet(""));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(0, DRAVServiceIdGet(nullptr));
    // Ids outside the known range, such as 0 and -1, are simply unsupported.
    for (int id : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(1, DRAVServiceIsSupported(id)) << id;
    for (int id : {0, 3, 8, 9, 10, 11, 12, -1}) EXPECT_EQ(0, DRAVServiceIsSupported(id)) << id;
}

// The first check runs before any defaults are set and expects no support for "web", so the
// defaults of an earlier test must not carry over into this one.
TEST(ServiceId, PhotoByEitherKeyAndNothingWithoutDefaults) {
    EXPECT_EQ(0, DRAVServiceIdGet("web"));
    testsupport::Appliance().Defaults({{"supportphoto", "yes"}, {"support_audio", "yes"}});
    EXPECT_EQ(2, DRAVServiceIdGet("photo"));
    EXPECT_EQ(6, DRAVServiceIdGet("music"));
    EXPECT_EQ(0, DRAVServiceIdGet("video"));
    EXPECT_EQ(0, DRAVServiceIdGet("web"));
}

// The class is a set of bits: 0x1 for a supported service share, 0x2 for a name that is taken, 0x8
// for USB and 0x10 for SATA. External names are taken as well, hence 0x0A and 0x12. Unlike the
// section and service lookups, this one minds the case: "Global" and "Web" give 0.
TEST(ShareRecord, NameClassesOnAModelWithDisks) {
    testsupport::Appliance().Defaults(
        {{"maxdisks", "4"}, {"supportweb", "yes"}, {"supportitunes", "yes"}, {"netbkp", "no"}});
    const struct {
        const char *name;
        int cls;
    } cases[] = {
        {"satashare1", 0x12}, {"satabackup", 0x12}, {"satabackup2", 0},  {"usbshare1-2", 0x0A},
        {"usbbackup", 0x0A},  {"home", 0x2},        {"homes", 0x2},      {"printers", 0x2},
        {"global", 0x2},      {"Global", 0},        {"lost+found", 0x2}, {".", 0x2},
        {"..", 0x2},          {"a@b", 0x2},         {"@b", 0x2},         {"@grp@", 0},
        {"web", 0x1},         {"Web", 0},           {"music", 0x1},      {"video", 0},
        {"photo", 0},         {"NetBackup", 0},     {"docs", 0},
    };
    // An "@" marks a name as taken unless the name both starts and ends with one, so "a@b" and
    // "@b" give 0x2 but "@grp@" gives 0.
    for (const auto &c : cases) EXPECT_EQ(c.cls, ShareNameClassGet(c.name)) << c.name;
    EXPECT_EQ(-1, ShareNameClassGet(nullptr));
    EXPECT_EQ(1, BlShareNameIsAtWrapped("@x@"));
    EXPECT_EQ(0, BlShareNameIsAtWrapped("@x@y"));
    EXPECT_EQ(0, BlShareNameIsAtWrapped("x@"));
    // The argument is compared as a whole and not tested for a bit: 0x3 contains 0x1 and still
    // gives 0.
    EXPECT_EQ(1, ShareServiceSupportGet(0x1));
    EXPECT_EQ(0, ShareServiceSupportGet(0x8));
    EXPECT_EQ(0, ShareServiceSupportGet(0x3));

    // Starts at a value that is no class, so the checks show that the call writes it. It is
    // written for ordinary names too, with 0 for "docs", and the pointer may be null when the
    // caller needs only the answer.
    int cls = -5;
    EXPECT_EQ(1, BlShareNameIsExternal("usbshare1", &cls));
    EXPECT_EQ(0x0A, cls);
    EXPECT_EQ(1, BlShareNameIsExternal("satashare2", nullptr));
    EXPECT_EQ(0, BlShareNameIsExternal("docs", &cls));
    EXPECT_EQ(0, cls);
    EXPECT_EQ(0, BlShareNameIsExternal(nullptr, &cls));
}

// With no internal disks the USB class comes before the reserved and service checks: "global" and
// "web" both give 0x8 alone, even with web support on. SATA names are matched earlier still and
// keep 0x12.
TEST(ShareRecord, EveryNameIsUsbOnAModelWithoutDisks) {
    testsupport::Appliance().Defaults({{"maxdisks", "0"}, {"supportweb", "yes"}});
    EXPECT_EQ(0x12, ShareNameClassGet("satashare1"));
    for (const char *name : {"docs", "web", "global"}) EXPECT_EQ(0x8, ShareNameClassGet(name));
    EXPECT_EQ(1, BlShareNameIsExternal("docs", nullptr));
}

// One section and the record expected from it. Fields with a default may be left out of a case.
// fType and lenEncKey have none and would silently become 0, so each case names them. Designated
// initializers have to follow the order of the fields here.
struct SectionCase {
    const char *what;
    const char *name;
    Pairs keys;
    int fType;
    int fBrowseable = 0;
    unsigned int status = 0;
    int ftp = 0;
    int lenEncKey;
    const char *noAccess = "", *write = "", *read = "";
};

// Builds each section, converts it and compares the fields. Status is compared as a whole, so an
// unexpected extra bit fails the case too. A list that is absent must come back as an empty
// string.
void CheckSections(const std::vector<SectionCase> &cases) {
    for (const SectionCase &c : cases) {
        qlibc::SzHashPtr section = Section(c.keys);
        drav::SharePtr share(ShareAllocFromConf(c.name, section.get()));
        // A fatal assertion leaves only this function: the remaining cases are skipped, while the
        // calling test carries on after the call.
        ASSERT_TRUE(share) << c.what << " error 0x" << std::hex << QLIBCErrGet();
        EXPECT_STREQ(c.name, share->szName) << c.what;
        EXPECT_EQ(c.fType, share->fType) << c.what;
        EXPECT_EQ(c.fBrowseable, share->fBrowseable) << c.what;
        EXPECT_EQ(c.status, share->status) << c.what;
        EXPECT_EQ(c.ftp, share->ftpPrivilege) << c.what;
        EXPECT_EQ(c.lenEncKey, share->lenEncKey) << c.what;
        EXPECT_STREQ(c.noAccess, share->szNoAccessList) << c.what;
        EXPECT_STREQ(c.write, share->szWriteList) << c.what;
        EXPECT_STREQ(c.read, share->szReadList) << c.what;
    }
}

// An "@users" entry in a list outranks the "guest ok" pair when fType is chosen. The no-access
// list is asked first and gives 4, then the write list gives 2, then the read list gives 1. Only
// when none of them names "@users" does the pair decide.
TEST(ShareRecord, SectionsBecomeRecords) {
    testsupport::Appliance().Defaults({{"maxdisks", "4"}});
    ShareAccounts();
    // The base section maps to fType 1, so a case that expects 2 or 4 from it proves that a list
    // overrode the pair.
    const Pairs plain = {{"path", "/volume1/docs"}, {"guest ok", "yes"}, {"writeable", "no"}};
    // Works on a copy of the base section and appends the extra keys, so the cases do not affect
    // each other.
    auto plus = [&plain](Pairs more) {
        Pairs all = plain;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The encryption value sets the low status bits and overrides browseable: yes is 0x2 and
    // visible, hide is 0x2 and hidden, show is 0x3 and visible, no is 0x3 and hidden. Autodecrypt
    // adds 0x4, so show with autodecrypt gives 0x7. Autodecrypt and lenEncKey count only when an
    // encryption key is present, even one with an unknown value; otherwise the length stays 32.
    // List cleaning drops unusable entries and duplicates and takes over the account's own
    // spelling, so "ALICE" becomes "Alice".
    CheckSections({
        {.what = "plain",
         .name = "docs",
         .keys = plain,
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32},
        {.what = "read and write",
         .name = "docs",
         .keys = Pairs{{"path", "/v/d"}, {"guest ok", "yes"}, {"writeable", "yes"}},
         .fType = 2,
         .fBrowseable = 1,
         .lenEncKey = 32},
        {.what = "no access pair",
         .name = "docs",
         .keys = Pairs{{"path", "/v/d"}, {"guest ok", "no"}, {"writeable", "no"}},
         .fType = 4,
         .fBrowseable = 1,
         .lenEncKey = 32},
        {.what = "no-access @users wins over guest ok",
         .name = "docs",
         .keys = plus({{"invalid users", "@users,bob"}, {"write list", "@users"}}),
         .fType = 4,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .noAccess = "@users,bob",
         .write = "@users"},
        {.what = "write @users wins over read",
         .name = "docs",
         .keys = plus({{"write list", "Alice,@users"}, {"read list", "@users"}}),
         .fType = 2,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .write = "Alice,@users",
         .read = "@users"},
        {.what = "read @users",
         .name = "docs",
         .keys = Pairs{{"path", "/v/d"},
                       {"guest ok", "no"},
                       {"writeable", "no"},
                       {"read list", "@users"}},
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .read = "@users"},
        {.what = "forbidden replaces invalid users, the share suspended",
         .name = "docs",
         .keys = plus({{"invalid users", "@users"}, {"forbidden", "bob"}}),
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x8,
         .lenEncKey = 32,
         .noAccess = "bob"},
        {.what = "lists cleaned",
         .name = "docs",
         .keys =
             plus({{"write list", "ghost,ALICE,nobody,@staff,@none"}, {"read list", "bob,bob"}}),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .write = "Alice,@staff",
         .read = "bob"},
        {.what = "hidden",
         .name = "docs",
         .keys = plus({{"browseable", "no"}}),
         .fType = 1,
         .lenEncKey = 32},
        {.what = "browseable other than no",
         .name = "docs",
         .keys = plus({{"browseable", "No"}}),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32},
        {.what = "encryption yes over hidden",
         .name = "docs",
         .keys = plus({{"browseable", "no"}, {"encryption", "yes"}}),
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x2,
         .lenEncKey = 32},
        {.what = "encryption hide",
         .name = "docs",
         .keys = plus({{"encryption", "hide"}, {"lenEncKey", "16"}}),
         .fType = 1,
         .status = 0x2,
         .lenEncKey = 16},
        {.what = "encryption show over hidden",
         .name = "docs",
         .keys = plus({{"browseable", "no"}, {"encryption", "show"}, {"autodecrypt", "yes"}}),
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x7,
         .lenEncKey = 32},
        {.what = "encryption no",
         .name = "docs",
         .keys = plus({{"encryption", "no"}, {"lenEncKey", "32"}}),
         .fType = 1,
         .status = 0x3,
         .lenEncKey = 32},
        {.what = "other encryption value",
         .name = "docs",
         .keys = plus({{"browseable", "no"},
                       {"encryption", "maybe"},
                       {"autodecrypt", "yes"},
                       {"lenEncKey", "16"}}),
         .fType = 1,
         .status = 0x4,
         .lenEncKey = 16},
        {.what = "key length and autodecrypt need encryption",
         .name = "docs",
         .keys = plus({{"autodecrypt", "yes"}, {"lenEncKey", "16"}}),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32},
        {.what = "flag keys",
         .name = "docs",
         .keys = plus({{"fileindex", "yes"},
                       {"mediaindex", "yes"},
                       {"edit dravacl", "yes"},
                       {"enable recycle bin", "yes"},
                       {"recycle bin admin only", "yes"},
                       {"hide unreadable", "yes"}}),
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x7E0,
         .lenEncKey = 32},
        {.what = "flags only for exactly yes",
         .name = "docs",
         .keys = plus({{"fileindex", "Yes"}, {"mediaindex", "1"}, {"hide unreadable", "true"}}),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32},
        {.what = "ftp keys",
         .name = "docs",
         .keys = plus({{"ftp disable list", "yes"},
                       {"ftp disable modify", "yes"},
                       {"ftp disable download", "yes"}}),
         .fType = 1,
         .fBrowseable = 1,
         .ftp = 7,
         .lenEncKey = 32},
        {.what = "one ftp key",
         .name = "docs",
         .keys = plus({{"ftp disable modify", "yes"}, {"ftp disable list", "no"}}),
         .fType = 1,
         .fBrowseable = 1,
         .ftp = 2,
         .lenEncKey = 32},
        {.what = "media name in any case",
         .name = "Photo",
         .keys = plain,
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x20,
         .lenEncKey = 32},
        {.what = "homes",
         .name = "homes",
         .keys = plain,
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x20,
         .lenEncKey = 32},
    });
}

// smb.conf lists as Samba reads them: an entry in double quotes is taken
// whole with its blanks, semicolons and commas, the quotes dropped; outside
// quotes a blank or a semicolon ends an entry as a comma does.
TEST(ShareRecord, QuotedListEntriesAreTakenWhole) {
    testsupport::Appliance().Defaults({{"maxdisks", "4"}});
    ShareAccounts();
    // Keeps the groups already in the file and adds two whose names hold a blank and a semicolon,
    // the characters that would split an unquoted entry.
    WriteFile("/etc/group",
              testsupport::ReadFile("/etc/group") + "sales team:x:102:Alice\nr;d:x:103:bob\n");
    // Each case sets a single list on the same base section, so the result depends on that list
    // alone.
    auto with = [](const char *key, const char *value) {
        return Pairs{
            {"path", "/volume1/docs"}, {"guest ok", "yes"}, {"writeable", "no"}, {key, value}};
    };
    // "nobody" is dropped from every list, so placing it around an entry shows where that entry
    // was cut. Unquoted, "@sales team" splits into two names that match nothing, and the list ends
    // up empty. "Alice,bob" in quotes is one unknown name and is dropped, leaving the separate
    // "bob". Kept entries are joined by commas without their quotes.
    CheckSections({
        {.what = "a quoted blank",
         .name = "docs",
         .keys = with("read list", "nobody,\"@sales team\",nobody"),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .read = "@sales team"},
        {.what = "a quoted semicolon",
         .name = "docs",
         .keys = with("write list", "nobody,\"@r;d\",Alice,nobody"),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .write = "@r;d,Alice"},
        {.what = "quoted under forbidden",
         .name = "docs",
         .keys = with("forbidden", "\"@sales team\",bob"),
         .fType = 1,
         .fBrowseable = 1,
         .status = 0x8,
         .lenEncKey = 32,
         .noAccess = "@sales team,bob"},
        {.what = "an unquoted blank",
         .name = "docs",
         .keys = with("invalid users", "nobody,@sales team,nobody"),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .noAccess = ""},
        {.what = "unquoted blanks and semicolons",
         .name = "docs",
         .keys = with("read list", "nobody Alice;bob \"@sales team\""),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .read = "Alice,bob,@sales team"},
        {.what = "quotes inside entries",
         .name = "docs",
         .keys = with("read list", "\"Al\"ice,b\"o\"b"),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .read = "Alice,bob"},
        {.what = "a quoted comma stays in its entry",
         .name = "docs",
         .keys = with("read list", "\"Alice,bob\",bob"),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .read = "bob"},
        {.what = "an open quote runs to the end",
         .name = "docs",
         .keys = with("read list", "bob,\"Alice,nobody"),
         .fType = 1,
         .fBrowseable = 1,
         .lenEncKey = 32,
         .read = "bob"},
    });
}

// The model and the share's name contribute status bits before the section's own keys do. All
// cases use the same keys, so the differences come from the name alone.
TEST(ShareRecord, ModelDefaultsMarkServiceAndAclShares) {
    testsupport::Appliance().Defaults(
        {{"maxdisks", "4"}, {"supportweb", "yes"}, {"support_usb_volume", "yes"}});
    ShareAccounts();
    const Pairs encrypted = {{"path", "/volume1/web"}, {"guest ok", "yes"}, {"writeable", "yes"},
                             {"encryption", "no"},     {"lenEncKey", "16"}, {"autodecrypt", "yes"}};
    // For "web" the status is 0x10 for the service plus 0x80, and its encryption keys are passed
    // over, so it stays visible with length 32. "docs" gets 0x80 plus 0x7 from encryption no and
    // autodecrypt. "music" adds the media bit 0x20 to that, which makes 0xA7.
    CheckSections({
        {.what = "service share ignores encryption",
         .name = "web",
         .keys = encrypted,
         .fType = 2,
         .fBrowseable = 1,
         .status = 0x90,
         .lenEncKey = 32},
        {.what = "any other share on the model",
         .name = "docs",
         .keys = encrypted,
         .fType = 2,
         .status = 0x87,
         .lenEncKey = 16},
        {.what = "media and acl",
         .name = "music",
         .keys = encrypted,
         .fType = 2,
         .status = 0xA7,
         .lenEncKey = 16},
    });
    // The defaults alone, without a section. The name matches in any case here.
    EXPECT_EQ(0x90u, DRAVShareDefaultStatusGet("WEB"));
    EXPECT_EQ(0xA0u, DRAVShareDefaultStatusGet("Video"));
    EXPECT_EQ(0x80u, DRAVShareDefaultStatusGet("docs"));
}

// An unusable access pair is logged and the record is still built, while a bad name, path or
// comment gives no record at all.
TEST(ShareRecord, SectionFailuresAndLogs) {
    testsupport::Appliance().Defaults({{"maxdisks", "4"}});
    ShareAccounts();
    testsupport::LogCapture log;
    // The pair yes/maybe has no meaning, so fType falls back to 1, which is read-only guest
    // access. The log shows the code in decimal: 32768 is 0x8000.
    qlibc::SzHashPtr odd = Section({{"path", "/v/d"}, {"guest ok", "yes"}, {"writeable", "maybe"}});
    drav::SharePtr share(ShareAllocFromConf("docs", odd.get()));
    ASSERT_TRUE(share);
    EXPECT_EQ(1, share->fType);
    EXPECT_TRUE(log.Has(".*:[0-9]+ errno=32768 unknown error!! guest ok = yes, writeable = maybe"));
    EXPECT_TRUE(log.Has(".*:[0-9]+ DRAVUserGetValidUserList2 error. sz\\[0\\]=\\[NULL\\]"));
    // Emptied so that the next match can only come from the second conversion.
    log.Clear();
    // Both access keys are missing. The fallback is again 1, but the code is now 3328, which is
    // 0x0D00, and the log prints NULL for the absent values.
    qlibc::SzHashPtr bare = Section({{"path", "/v/d"}});
    share.reset(ShareAllocFromConf("docs", bare.get()));
    ASSERT_TRUE(share);
    EXPECT_EQ(1, share->fType);
    EXPECT_TRUE(log.Has(".*errno=3328 unknown error!! guest ok = NULL, writeable = NULL"));

    // The codes are the same ones DRAVShareAlloc gives for a bad template, so a caller can tell a
    // bad path from a bad name for sections as well.
    const struct {
        const char *what;
        const char *name;
        Pairs keys;
        int code;
    } failures[] = {
        {"no path", "docs", {{"comment", "x"}}, 0x0D00},
        {"relative path", "docs", {{"path", "volume1/d"}}, 0x9A00},
        {"bad name", "a,b", {{"path", "/v/d"}}, 0x1200},
        {"comment with a line break", "docs", {{"path", "/v/d"}, {"comment", "a\nb"}}, 0x0D00},
    };
    for (const auto &f : failures) {
        qlibc::SzHashPtr section = Section(f.keys);
        EXPECT_EQ(nullptr, ShareAllocFromConf(f.name, section.get())) << f.what;
        EXPECT_EQ(f.code, QLIBCErrGet()) << f.what;
    }
    // A table without keys fails just as a section without a path does.
    qlibc::SzHashPtr empty(QLIBCSzHashAlloc(64));
    EXPECT_EQ(nullptr, ShareAllocFromConf("docs", empty.get()));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    // The section is one that did give a record above, so the missing name alone causes the
    // refusal.
    EXPECT_EQ(nullptr, ShareAllocFromConf(nullptr, odd.get()));
}

}  // namespace
