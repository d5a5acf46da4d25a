// The advanced Samba options of smbinfo.conf and the name-service switch:
// fixtures of both files, edited in place and compared whole. The interfaces
// of "register nic" are veth pairs in the sandbox's own network namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_service.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/testparm.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Pins down how the name-service switches and the advanced Samba options change their files, byte
// for byte where the order of the text matters. The table tests make a new Appliance per row,
// plant the files, call the service function and compare its result, the recorded error code and
// the file afterwards. The Samba half runs in both directions: planted text read into
// DRAV_WIN_ADVCONF, and a filled structure written and read back, by the service and, where
// testparm is there, by Samba as well. The interface tests need real links, so they run ip first
// and depend on which links are up at the time of the call.
constexpr const char *kNss = "/etc/nsswitch.conf";
constexpr const char *kNssDefaults = "/etc.defaults/nsswitch.conf";
constexpr const char *kSmbInfo = "/usr/drav/etc/smbinfo.conf";

// Builds the three account lines in the fixed order passwd, shadow, group, each with its line end,
// because results are compared as whole files and a changed order or blank would fail.
std::string Nss(const std::string &passwd, const std::string &shadow, const std::string &group) {
    return "passwd: " + passwd + "\nshadow: " + shadow + "\ngroup: " + group + "\n";
}

// Has the type of Case::set, as Ldap below does, so that a table row can choose the switch by a
// plain function pointer.
int Winbind(int on) {
    return DRAVNssWinbindSet(on);
}
int Ldap(int on) {
    return DRAVNssLdapSet(on);
}

TEST(NssSwitch, ServicesGoOnAndOffTheAccountLines) {
    // Rows name just the members that matter to them. What is left out means a missing file, flag
    // 0 (off), return code 0 or no error code to check; set has no default, so a row has to give
    // it.
    struct Case {
        const char *name;
        const char *file = nullptr;      // nullptr: missing
        const char *defaults = nullptr;  // nullptr: missing
        int (*set)(int);
        int flag = 0;
        int rc = 0;
        const char *after = nullptr;  // nullptr: missing
        int code = 0;
    };
    const std::string files = Nss("files", "files", "files");
    // The service switched on last stands first of the two: winbind on gives "winbind ldap", ldap
    // on gives "ldap winbind". Either switch brings in both names, and switching either off
    // removes both.
    const std::string bothWinbind =
        Nss("files winbind ldap", "files winbind ldap", "files winbind ldap");
    const std::string bothLdap =
        Nss("files ldap winbind", "files ldap winbind", "files ldap winbind");
    // Starts with ldap alone behind compat. Switching winbind on must move ldap behind winbind,
    // not add it a second time, and must leave compat where it is.
    const std::string ldapOnly = Nss("compat ldap", "compat ldap", "compat ldap");
    const std::string winbindFirst =
        Nss("compat winbind ldap", "compat winbind ldap", "compat winbind ldap");
    // Has no group line and a hosts line between the two account lines, so the row shows that no
    // line is made up and that unrelated lines keep their place.
    const std::string noGroup = "passwd: files\nhosts: files dns\nshadow: files\n";
    // "#passwd:", "netgroup:" and "gshadow:" contain the name of a database without beginning with
    // it. A search for the bare name anywhere in the line would edit them too.
    const std::string others =
        "#passwd: compat\nnetgroup: nis\npasswd: files\nshadow: files\ngroup: files\n"
        "gshadow: files\n";
    // The rows point into the strings above through c_str(), so those strings have to outlive the
    // table and must not be changed while it is in use.
    const Case cases[] = {
        {.name = "winbind on appends ldap after it",
         .file = files.c_str(),
         .set = Winbind,
         .flag = 1,
         .after = bothWinbind.c_str()},
        {.name = "winbind off takes both off",
         .file = bothWinbind.c_str(),
         .set = Winbind,
         .after = files.c_str()},
        {.name = "ldap on over winbind puts ldap first",
         .file = bothWinbind.c_str(),
         .set = Ldap,
         .flag = 1,
         .after = bothLdap.c_str()},
        {.name = "winbind on over ldap alone",
         .file = ldapOnly.c_str(),
         .set = Winbind,
         .flag = 1,
         .after = winbindFirst.c_str()},
        {.name = "ldap off takes both off",
         .file = bothLdap.c_str(),
         .set = Ldap,
         .after = files.c_str()},
        {.name = "winbind off with neither there",
         .file = files.c_str(),
         .set = Winbind,
         .after = files.c_str()},
        {.name = "a database without a line stays without one",
         .file = noGroup.c_str(),
         .set = Winbind,
         .flag = 1,
         .after = "passwd: files winbind ldap\nhosts: files dns\nshadow: files winbind ldap\n"},
        {.name = "only the lines that begin with the database change",
         .file = others.c_str(),
         .set = Ldap,
         .flag = 1,
         .after = "#passwd: compat\nnetgroup: nis\npasswd: files ldap winbind\nshadow: files ldap "
                  "winbind\ngroup: files ldap winbind\ngshadow: files\n"},
        {.name = "a missing file is copied from the defaults",
         .defaults = files.c_str(),
         .set = Winbind,
         .flag = 1,
         .after = bothWinbind.c_str()},
        {.name = "neither file", .set = Winbind, .flag = 1, .rc = -1, .code = 0x0700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Appliance appliance;
        (void)unlink(kNss);
        (void)unlink(kNssDefaults);
        // Both paths were unlinked just before, so a null member leaves its file missing for this
        // row, whatever was there until then.
        if (c.file != nullptr) WriteFile(kNss, c.file);
        if (c.defaults != nullptr) WriteFile(kNssDefaults, c.defaults);
        EXPECT_EQ(c.rc, c.set(c.flag));
        // The error code is compared just for rows that expect one; a row with code 0 says nothing
        // about what a successful call leaves recorded.
        if (c.code != 0) {
            EXPECT_EQ(c.code, QLIBCErrGet());
        }
        // With neither file to start from, the switch must fail without leaving an empty or
        // partial nsswitch.conf behind.
        if (c.after == nullptr)
            EXPECT_FALSE(Exists(kNss));
        else
            EXPECT_EQ(c.after, ReadFile(kNss));
        // The defaults are the source of the copy. The edit must land in the copy and leave them
        // as they were.
        if (c.defaults != nullptr) {
            EXPECT_EQ(c.defaults, ReadFile(kNssDefaults));
        }
    }
}

// Tests the step for one database and one service, without the pairing of winbind and ldap that
// the two switches add. Taking out "files", the first name, must close the gap: "passwd: files
// winbind" becomes "passwd: winbind".
TEST(NssSwitch, OneServiceOnOneLine) {
    struct Case {
        const char *db, *service;
        int flag;
        const char *after;
    } cases[] = {
        {"passwd", "win", 1, "passwd: files winbind"},  // a substring counts as present
        {"passwd", "winbind", 0, "passwd: files"},
        {"passwd", "files", 0, "passwd: winbind"},
        {"passwd", "nis", 2, "passwd: files winbind"},  // neither on nor off
        {"passwd", "nis", 1, "passwd: files winbind nis"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + std::to_string(c.flag));
        testsupport::Appliance appliance;
        // Written anew for each row, so rows don't build on each other: the nis row still finds
        // winbind although an earlier row removed it.
        WriteFile(kNss, "passwd: files winbind\n");
        EXPECT_EQ(0, DRAVNssServiceSet(c.db, c.service, c.flag));
        EXPECT_EQ(std::string(c.after) + "\n", ReadFile(kNss));
    }
    // The loop's Appliance is gone at the end of its body, so the argument checks get one of their
    // own.
    testsupport::Appliance appliance;
    EXPECT_EQ(-1, DRAVNssServiceSet(nullptr, "winbind", 1));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVNssServiceSet("passwd", nullptr, 1));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// ---- advanced Samba options ----

std::string Global(const std::vector<std::string> &pairs) {
    std::string s = "[global]\n";
    for (const std::string &p : pairs) s += "    " + p + "\n";
    return s;
}

// Reading does not fail for want of a file or section: such a row still returns 0, with a
// structure of zeros.
TEST(SambaAdvConf, ReadsTheOptionsOfGlobal) {
    struct Case {
        const char *name;
        const char *file;  // nullptr: missing
        DRAV_WIN_ADVCONF want;
    };
    // Builds an expected structure from zero. memset clears padding bytes as well, which matters
    // because the result is compared with memcmp over its full size.
    auto conf = [](auto fill) {
        DRAV_WIN_ADVCONF c;
        memset(&c, 0, sizeof(c));
        fill(c);
        return c;
    };
    const std::string all = Global(
        {"follow symlinks=yes", "wide links=yes", "msdfs root=yes", "log level=3",
         "enable veto files=yes", "veto files=/.DS_Store/", "server signing=yes",
         "vfs objects=dirsort", "enable nt4 enum=yes", "reset on zero vc=yes",
         "advanced_domain_option=yes", "winbind expand groups=99", "register nic=eth0,eth1"});
    // Near misses: "Yes" is not "yes", "dirsort recycle" is not exactly "dirsort", and 150 is too
    // large for the group depth. The log level stands in [other], so it must not be picked up.
    const std::string others =
        Global({"follow symlinks=Yes", "wide links=no", "vfs objects=dirsort recycle",
                "winbind expand groups=150", "workgroup=HOME"}) +
        "[other]\n    log level=5\n";
    const std::string outOfRange = Global({"winbind expand groups=0", "log level=-2"});
    // The group depth is 1 when [global] exists but holds no usable value, and 0 when there is no
    // [global] or no file at all. The two fallbacks differ, so a change to one must not carry over
    // to the other.
    const Case cases[] = {
        {"every option on", all.c_str(), conf([](DRAV_WIN_ADVCONF &c) {
             c.blFollowSymlinks = c.blWideLinks = c.blMsdfsRoot = c.blEnableVetoFiles = 1;
             c.iLogLevel = 3;
             strcpy(c.szVetoFiles, "/.DS_Store/");
             c.blServerSigning = c.blDirsort = c.blEnableNt4Enum = c.blResetOnZeroVc = 1;
             c.blAdvancedDomainOption = 1;
             c.iWinbindExpandGroups = 99;
             strcpy(c.szRegisterNic, "eth0,eth1");
         })},
        {"exact values only, log level absent, groups out of range", others.c_str(),
         conf([](DRAV_WIN_ADVCONF &c) { c.iWinbindExpandGroups = 1; })},
        {"groups absent", outOfRange.c_str(), conf([](DRAV_WIN_ADVCONF &c) {
             // The file does have the key, with the value 0. That is below the accepted range and
             // gives 1, just as 150 does in the row above.
             c.iWinbindExpandGroups = 1;
             // The log level has no such range check: -2 comes through as it stands in the file.
             c.iLogLevel = -2;
         })},
        {"no global section", "[other]\n    log level=5\n", conf([](DRAV_WIN_ADVCONF &) {})},
        {"no file", nullptr, conf([](DRAV_WIN_ADVCONF &) {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Appliance appliance;
        testsupport::MakeDirs("/usr/drav/etc");
        (void)unlink(kSmbInfo);  // not the file an earlier row wrote
        if (c.file != nullptr) WriteFile(kSmbInfo, c.file);
        DRAV_WIN_ADVCONF got;
        // Filled with a nonzero pattern so that a byte the reader fails to set shows up in the
        // memcmp, also in the rows without a section or a file.
        memset(&got, 0x5a, sizeof(got));
        ASSERT_EQ(0, DRAVWinAdvConfGet(&got));
        EXPECT_EQ(0, memcmp(&c.want, &got, sizeof(got)));
        // The memcmp already covers these fields; comparing them singly makes a failure name the
        // value that differs.
        EXPECT_EQ(c.want.iWinbindExpandGroups, got.iWinbindExpandGroups);
        EXPECT_EQ(c.want.iLogLevel, got.iLogLevel);
        EXPECT_STREQ(c.want.szRegisterNic, got.szRegisterNic);
    }
    EXPECT_EQ(-1, DRAVWinAdvConfGet(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// Runs ip with the given arguments. ASSERT_EQ returns from this helper alone, so after a failed
// command the calling test is marked failed but goes on with its next statement.
void Ip(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildResult r = testsupport::RunChild(argv);
    ASSERT_EQ(0, r.status) << r.err;
}

// A veth pair <pair>0 and <pair>1, both ends up.
void AddVeth(const std::string &pair) {
    Ip({"link", "add", pair + "0", "type", "veth", "peer", "name", pair + "1"});
    // A new link starts down, and a veth end has carrier only while its peer is up too, so both
    // ends are raised.
    Ip({"link", "set", pair + "0", "up"});
    Ip({"link", "set", pair + "1", "up"});
}

// Reads the [global] section into a sorted map, so comparisons don't depend on the order of the
// lines. A section that is missing or has no pairs is reported as a failure, and the map then
// comes back empty.
std::map<std::string, std::string> GlobalOf(const char *szFile) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    EXPECT_GT(QLIBCFileGetSection(szFile, "global", qlibc::InOut(hash)), 0);
    std::map<std::string, std::string> out;
    // The hash keeps its pairs in an array of slots, and a null key marks a slot that holds none.
    for (int i = 0; hash && i < hash->nSlot; ++i)
        if (hash->slot[i].key != nullptr) out[hash->slot[i].key] = hash->slot[i].value;
    return out;
}

TEST(SambaAdvConf, WritesTheChosenPartsAndOnlyExistingNics) {
    // The options in their off state, plus workgroup, which belongs to neither part and has to
    // survive each write unchanged.
    const std::map<std::string, std::string> before = {{"follow symlinks", "no"},
                                                       {"wide links", "no"},
                                                       {"msdfs root", "no"},
                                                       {"log level", "0"},
                                                       {"enable veto files", "no"},
                                                       {"veto files", ""},
                                                       {"server signing", "no"},
                                                       {"vfs objects", ""},
                                                       {"enable nt4 enum", "no"},
                                                       {"reset on zero vc", "no"},
                                                       {"advanced_domain_option", "no"},
                                                       {"winbind expand groups", "1"},
                                                       {"register nic", ""},
                                                       {"workgroup", "HOME"}};
    // What bit 1 of the part writes. "allow insecure widelinks" has no field of its own in the
    // structure and is missing from the starting file; the writer adds it when wide links is on.
    const std::map<std::string, std::string> fs = {{"follow symlinks", "yes"},
                                                   {"wide links", "yes"},
                                                   {"allow insecure widelinks", "yes"},
                                                   {"msdfs root", "yes"},
                                                   {"vfs objects", "dirsort"},
                                                   {"enable veto files", "yes"},
                                                   {"reset on zero vc", "yes"},
                                                   {"log level", "2"},
                                                   {"veto files", "/*.tmp/"}};
    // What bit 2 of the part writes. The list asked for is "va0,vb0", but vb0 is deleted before
    // the write, so va0 alone is expected.
    const std::map<std::string, std::string> domain = {{"enable nt4 enum", "yes"},
                                                       {"server signing", "yes"},
                                                       {"advanced_domain_option", "yes"},
                                                       {"register nic", "va0"},
                                                       {"winbind expand groups", "7"}};
    // Made once, ahead of the loop, since this pair is needed in each round and stays; the vb pair
    // is deleted in each round and so is made anew inside it.
    AddVeth("va");
    // The part is a bit mask: 1 for the first group of options, 2 for the second, 3 for both.
    for (int part : {1, 2, 3}) {
        SCOPED_TRACE(part);
        testsupport::Appliance appliance;
        AddVeth("vb");
        testsupport::MakeDirs("/usr/drav/etc");
        std::string file = "[global]\n";
        for (const auto &[k, v] : before) file += "    " + k + "=" + v + "\n";
        WriteFile(kSmbInfo, file + "[homes]\n    path=/home\n");

        DRAV_WIN_ADVCONF conf;
        ASSERT_EQ(0, DRAVWinAdvConfGet(&conf));
        // Options of both groups are changed whatever the part is. If the writer went beyond the
        // part it was given, the other group's new values would turn up in the file.
        conf.blFollowSymlinks = conf.blWideLinks = conf.blMsdfsRoot = 1;
        conf.blDirsort = conf.blEnableVetoFiles = conf.blResetOnZeroVc = 1;
        conf.iLogLevel = 2;
        strcpy(conf.szVetoFiles, "/*.tmp/");
        conf.blEnableNt4Enum = conf.blServerSigning = conf.blAdvancedDomainOption = 1;
        conf.iWinbindExpandGroups = 7;
        strcpy(conf.szRegisterNic, "va0,vb0");
        // Deleting one end of a veth pair removes its peer too, which frees both names for the
        // next round.
        Ip({"link", "del", "vb0"});  // gone since it was chosen

        ASSERT_EQ(0, DRAVWinAdvConfSet(conf, part))
            << std::hex << QLIBCErrGet() << QLIBCErrGetFile() << QLIBCErrGetLine();
        std::map<std::string, std::string> want = before;
        if (part & 1)
            for (const auto &[k, v] : fs) want[k] = v;
        if (part & 2)
            for (const auto &[k, v] : domain) want[k] = v;
        EXPECT_EQ(want, GlobalOf(kSmbInfo));
        std::vector<std::string> lines = testsupport::ReadLines(kSmbInfo);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("[global]", lines[0]);
        // rfind with position 0 can match just at the start of the line, so 0 means that the line
        // begins with four blanks.
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(0u, lines[i].rfind("    ", 0)) << lines[i];
        // One line per pair plus the header. The 14 starting pairs give 15 lines for part 2, and
        // 16 for parts 1 and 3, which add "allow insecure widelinks".
        EXPECT_EQ(want.size() + 1, lines.size());  // the second section is gone

        DRAV_WIN_ADVCONF back;
        ASSERT_EQ(0, DRAVWinAdvConfGet(&back));
        // With part 1 the interface list is not written, so the empty value of the starting file
        // is read back.
        EXPECT_EQ(part & 2 ? "va0" : "", std::string(back.szRegisterNic));
    }
}

TEST(SambaAdvConf, RefusedWritesLeaveTheFile) {
    // A refused write has to be all or nothing: the call returns -1 with the row's code, and the
    // file is the same to the byte. Parts 0 and 4 fall outside the mask of 1 to 3. The other rows
    // carry characters that could end a line, or run it into the next.
    struct Case {
        const char *name;
        int part = 0;
        const char *veto, *nics;
        int code;
    } cases[] = {
        {.name = "part 0", .veto = "", .nics = "", .code = 0x0D00},
        {.name = "part 4", .part = 4, .veto = "", .nics = "", .code = 0x0D00},
        {.name = "veto files with a line end",
         .part = 1,
         .veto = "/a/\nsecurity=share",
         .nics = "",
         .code = 0x0D00},
        {.name = "veto files with a tab", .part = 3, .veto = "/a/\t", .nics = "", .code = 0x0D00},
        {.name = "register nic with CR", .part = 2, .veto = "", .nics = "eth0\r", .code = 0x0D00},
        // Samba would join the next line, and its key, to the list.
        {.name = "veto files ending in a backslash",
         .part = 1,
         .veto = "/a/\\",
         .nics = "",
         .code = 0x0D00},
        {.name = "veto files with blanks after a backslash",
         .part = 3,
         .veto = "/a/b\\  ",
         .nics = "",
         .code = 0x0D00},
    };
    const std::string file = Global({"veto files=/x/", "workgroup=HOME"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Appliance appliance;
        testsupport::MakeDirs("/usr/drav/etc");
        WriteFile(kSmbInfo, file);
        DRAV_WIN_ADVCONF conf;
        memset(&conf, 0, sizeof(conf));
        strcpy(conf.szVetoFiles, c.veto);
        strcpy(conf.szRegisterNic, c.nics);
        EXPECT_EQ(-1, DRAVWinAdvConfSet(conf, c.part));
        EXPECT_EQ(c.code, QLIBCErrGet());
        EXPECT_EQ(file, ReadFile(kSmbInfo));
    }
    // A value out of another part is not written, so it is not refused either.
    testsupport::Appliance appliance;
    testsupport::MakeDirs("/usr/drav/etc");
    WriteFile(kSmbInfo, file);
    DRAV_WIN_ADVCONF conf;
    memset(&conf, 0, sizeof(conf));
    strcpy(conf.szVetoFiles, "/a/\n");
    // The veto list still holds a line end, but part 2 doesn't write it, so the call succeeds and
    // the old "/x/" stays.
    EXPECT_EQ(0, DRAVWinAdvConfSet(conf, 2));
    EXPECT_EQ("/x/", GlobalOf(kSmbInfo)["veto files"]);
    (void)unlink(kSmbInfo);
    // Unlike reading, writing needs the file to exist: it fails and does not create one.
    EXPECT_EQ(-1, DRAVWinAdvConfSet(conf, 2));
    EXPECT_FALSE(Exists(kSmbInfo));
}

// The veto list is stored as Samba reads it (each run of blanks as one), so that
// what is read back is what Samba uses; Samba's own reader judges the file.
// Samba drops every double quote at either end of the list unless one remains
// inside, and the reader here one pair around it: a list whose quotes either
// would read otherwise is refused (0x0D00, the file stays).
TEST(SambaAdvConf, VetoFilesReadBackAsSambaReadsThem) {
    // Worked through the quote rules: "/a/ with one leading quote reads as /a/ in Samba but keeps
    // its quote here, so it is refused. In /a"b/" a quote remains inside, so Samba keeps them all,
    // and there is no pair around the list for this reader to drop; both see the same text.
    const struct {
        const char *veto, *read;  // read nullptr: refused
    } rows[] = {
        {"/a   b/  c/", "/a b/ c/"}, {"/*.tmp/ /x/", "/*.tmp/ /x/"},
        {"/a\\b/", "/a\\b/"},        {"  /lead/", "/lead/"},
        {"w\"\"", nullptr},          {"\"/a/\"", nullptr},
        {"\"/a/", nullptr},          {"\"/a\"b/\"", nullptr},
        {"/a\"b/\"", "/a\"b/\""},    {"/a\"b/ /c/", "/a\"b/ /c/"},
    };
    const std::string file = Global({"veto files=/x/", "workgroup=HOME"});
    // Holds the reason why testparm can't be used, or is empty when it can.
    const std::string missing = testsupport::TestparmMissing();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.veto);
        testsupport::Appliance appliance;
        testsupport::MakeDirs("/usr/drav/etc");
        WriteFile(kSmbInfo, file);
        DRAV_WIN_ADVCONF conf;
        memset(&conf, 0, sizeof(conf));
        conf.blEnableVetoFiles = 1;
        strcpy(conf.szVetoFiles, row.veto);
        // Cleared so that the code checked for a refused row comes from this call and not from an
        // earlier row.
        QLIBCErrSet(0);
        if (row.read == nullptr) {
            EXPECT_EQ(-1, DRAVWinAdvConfSet(conf, 1));
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            EXPECT_EQ(file, ReadFile(kSmbInfo));
            continue;
        }
        ASSERT_EQ(0, DRAVWinAdvConfSet(conf, 1));
        DRAV_WIN_ADVCONF back;
        ASSERT_EQ(0, DRAVWinAdvConfGet(&back));
        EXPECT_STREQ(row.read, back.szVetoFiles);
        // Without testparm the rows still run through the service's own writer and reader; just
        // the second opinion is left out, and the test reports itself as skipped at the end.
        if (!missing.empty()) continue;
        const testsupport::SambaValue samba =
            testsupport::TestparmValue(kSmbInfo, "global", "veto files");
        EXPECT_TRUE(samba.ok) << samba.why;
        EXPECT_EQ(row.read, samba.value);
        // A veto line that ran on into its neighbour would swallow the workgroup, so its value
        // shows that the list ends where it should.
        const testsupport::SambaValue workgroup =
            testsupport::TestparmValue(kSmbInfo, "global", "workgroup");
        EXPECT_EQ("HOME", workgroup.value);
    }
    if (!missing.empty()) GTEST_SKIP() << "not judged by Samba: " << missing;
}

// Read, write back, read again gives the same settings: a key that the reader
// cuts at a NUL byte into one ending in a blank (or leaves in quotes) would read
// back as the setting it names; the writer leaves it out, with a log line.
TEST(SambaAdvConf, AWriteBackReadsAsTheSettingsItWasGiven) {
    using namespace std::string_literals;
    // planted is a std::string made from an s literal, which keeps its length past the NUL byte. A
    // const char * would end there and lose the "=yes".
    struct Case {
        const char *name;
        std::string planted;  // after the setting's own line
        const char *leftOut;  // the key logged as left out; nullptr: none
    } cases[] = {
        {"a tab and a NUL", "    reset on zero vc\t\0=yes\n"s, "reset on zero vc\t"},
        {"a blank and a NUL", "    follow symlinks \0=yes\n"s, "follow symlinks "},
        {"a CR and a NUL", "    msdfs root\r\0=yes\n"s, "msdfs root\r"},
        {"quotes in quotes", "    \"\"wide links\"\"=yes\n"s, "\"wide links\""},
        {"a NUL inside the key", "    log level\0x=3\n"s, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Appliance appliance;
        testsupport::MakeDirs("/usr/drav/etc");
        // The planted line contradicts the setting's own line. "reset on zero vc" is no, and the
        // planted key, cut at the NUL, ends in a tab and so is a different key at first. Written
        // out without the NUL, its tab would be trimmed and the setting would turn to yes.
        WriteFile(kSmbInfo, Global({"reset on zero vc=no", "follow symlinks=no", "msdfs root=no",
                                    "wide links=no", "log level=1", "workgroup=HOME"}) +
                                c.planted);
        DRAV_WIN_ADVCONF first;
        ASSERT_EQ(0, DRAVWinAdvConfGet(&first));
        const std::map<std::string, std::string> firstPairs = GlobalOf(kSmbInfo);
        // Capturing starts after the first reads, so the messages checked below come from the
        // write and what follows it.
        testsupport::LogCapture log;
        ASSERT_EQ(0, DRAVWinAdvConfSet(first, 3));
        DRAV_WIN_ADVCONF again;
        ASSERT_EQ(0, DRAVWinAdvConfGet(&again));
        EXPECT_EQ(0, memcmp(&first, &again, sizeof(first)));
        EXPECT_EQ(first.blResetOnZeroVc, again.blResetOnZeroVc);
        EXPECT_EQ(first.blFollowSymlinks, again.blFollowSymlinks);
        EXPECT_EQ(first.blMsdfsRoot, again.blMsdfsRoot);
        EXPECT_EQ(first.blWideLinks, again.blWideLinks);
        EXPECT_EQ(first.iLogLevel, again.iLogLevel);
        // Every pair read again is one that was read before, with its value.
        for (const auto &[k, v] : GlobalOf(kSmbInfo)) {
            if (firstPairs.count(k) == 0) continue;  // a key the write adds
            EXPECT_EQ(firstPairs.at(k), v) << k;
        }
        // The last row logs nothing: its key, cut at the NUL, is exactly "log level", so it names
        // the same setting before and after the write.
        if (c.leftOut != nullptr)
            log.ExpectHasAll({".*key \\[" + std::string(c.leftOut) +
                              "\\] of \\[/usr/drav/etc/smbinfo.conf\\] would read back as "
                              "another key: left out"});
        else
            EXPECT_TRUE(log.Texts().empty()) << log.Texts().front();
        // A second write changes nothing more.
        const std::string written = ReadFile(kSmbInfo);
        ASSERT_EQ(0, DRAVWinAdvConfSet(again, 3));
        // Keys left out by the first write are gone, so the second finds the file already in its
        // final form and must reproduce it exactly.
        EXPECT_EQ(written, ReadFile(kSmbInfo));
    }
}

}  // namespace

namespace {

// Only interfaces that are up and neither loopback nor gone stay in the list.
TEST(SambaAdvConf, NicCheckKeepsTheInterfacesThatAreUp) {
    testsupport::Appliance appliance;
    AddVeth("vu");
    // Made directly with ip because AddVeth would raise both ends, and this pair has to stay down.
    Ip({"link", "add", "vd0", "type", "veth", "peer", "name", "vd1"});  // left down
    qlibc::SzListPtr list(QLIBCSzListAlloc(1024));
    // One name for each way out (loopback, down, not there) between names that stay. vu0 comes
    // twice to show that duplicates are not merged.
    for (const char *name : {"lo", "vd0", "vu0", "nosuch", "vu1", "vu0"})
        ASSERT_GE(QLIBCSzListPush(qlibc::InOut(list), name), 0);
    // Edits the list in place and returns how many names are left, here 3 of 6, in their original
    // order.
    ASSERT_EQ(3, DRAVWinNicCheck(list.get()));
    std::vector<std::string> kept;
    for (int i = 0; i < list->nItem; ++i) kept.emplace_back(QLIBCSzListGet(list.get(), i));
    EXPECT_EQ((std::vector<std::string>{"vu0", "vu1", "vu0"}), kept);
    EXPECT_EQ(-1, DRAVWinNicCheck(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

}  // namespace
