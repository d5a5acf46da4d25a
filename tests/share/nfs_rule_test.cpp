// NFS rules in real exports files: records written in the exact line format and
// read back, hand-written files read and rewritten, the map of external disks'
// rules, and rules that must not reach the file. The files are parsed through the
// export-entry library, a stand-in installed at its real path; without it, or
// without one of its entry points, nothing is read or written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "drav_share.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/exportfs.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::WriteFile;

namespace {

constexpr const char *kExports = "/etc/exports";
constexpr const char *kMap = "/etc/exports_map";

struct Client {
    const char *host;
    // How the writer spells squash: 0 is no_root_squash, 1 is root_squash with anonuid=1024, 2 is
    // root_squash with anonuid=1025. The reader gives 2 for root_squash with an id such as 65534,
    // and 1 when the id is 1024. Zero in the other fields means ro, async or an option left out.
    int writable = 0, squash = 0, sync = 0, insecure = 0, krb5 = 0, krb5i = 0, krb5p = 0, sys = 0;
};

// An extended rule of a path and its clients, freed with the library's free.
struct ExtRule {
    // Owned by this object. The nodes come from calloc because the destructor hands the whole list
    // to the library's free function, which must not meet memory from new.
    DRAV_NFS_EXT_RULE *p;
    ExtRule(const std::string &path, const std::vector<Client> &clients) {
        p = static_cast<DRAV_NFS_EXT_RULE *>(calloc(1, sizeof(*p)));
        snprintf(p->path, sizeof(p->path), "%s", path.c_str());
        // tail points at the pointer that takes the next node, first p->first and then the next
        // field of the node just added. That keeps the clients in the order given, which the
        // exact-text checks depend on, without a special case for the first one.
        DRAV_NFS_EXT_CLIENT **tail = &p->first;
        for (const Client &c : clients) {
            auto *n = static_cast<DRAV_NFS_EXT_CLIENT *>(calloc(1, sizeof(DRAV_NFS_EXT_CLIENT)));
            snprintf(n->host, sizeof(n->host), "%s", c.host);
            n->writable = c.writable;
            n->squash = c.squash;
            n->sync = c.sync;
            n->insecure = c.insecure;
            n->krb5 = c.krb5;
            n->krb5i = c.krb5i;
            n->krb5p = c.krb5p;
            n->sys = c.sys;
            *tail = n;
            tail = &n->next;
        }
    }
    ~ExtRule() { DRAVNFSExtRuleFree(p); }
    ExtRule(const ExtRule &) = delete;
    ExtRule &operator=(const ExtRule &) = delete;
};

// The lists must agree in order and length, not only in content. ASSERT leaves just this function,
// so a caller goes on after a mismatch and still frees its rule.
void ExpectClients(const std::vector<Client> &want, const DRAV_NFS_EXT_RULE *got,
                   const std::string &what) {
    SCOPED_TRACE(what);
    ASSERT_NE(nullptr, got);
    const DRAV_NFS_EXT_CLIENT *c = got->first;
    for (const Client &w : want) {
        // Stops before the fields of a list that ended too early are read; the check after the
        // loop catches the opposite, a list that is too long.
        ASSERT_NE(nullptr, c) << "missing " << w.host;
        EXPECT_STREQ(w.host, c->host);
        EXPECT_EQ(w.writable, c->writable) << w.host;
        EXPECT_EQ(w.squash, c->squash) << w.host;
        EXPECT_EQ(w.sync, c->sync) << w.host;
        EXPECT_EQ(w.insecure, c->insecure) << w.host;
        EXPECT_EQ(w.krb5, c->krb5) << w.host;
        EXPECT_EQ(w.krb5i, c->krb5i) << w.host;
        EXPECT_EQ(w.krb5p, c->krb5p) << w.host;
        EXPECT_EQ(w.sys, c->sys) << w.host;
        c = c->next;
    }
    EXPECT_EQ(nullptr, c) << "more clients than expected";
}

// Names in /etc that a writer's temporary file would have: an exports file's
// name and the six characters that make it unique. What the host's NFS tools
// keep beside it ("exports.d", "exports.ucf-old") is not.
std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    DIR *d = opendir("/etc");
    while (dirent *e = d != nullptr ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        // Length and start are both checked: "exports" takes names of 13 characters and
        // "exports_map" names of 17. The map itself has 11 characters, so it is not mistaken for a
        // temporary file of "exports".
        for (const std::string file : {"exports", "exports_map"})
            if (n.size() == file.size() + 6 && n.rfind(file, 0) == 0) names.push_back(n);
    }
    if (d != nullptr) closedir(d);
    return names;
}

// Chosen so that the three squash values, both settings of writable and sync, and lists of no, one
// and two security flavours all occur; the last client has no flavour at all.
const std::vector<Client> kClients = {
    {.host = "192.168.1.0/24", .writable = 1, .sync = 1, .sys = 1},
    {.host = "host.example", .squash = 1, .insecure = 1, .krb5 = 1, .krb5p = 1},
    {.host = "*", .writable = 1, .squash = 2, .sync = 1, .krb5i = 1},
    {.host = "@netgroup", .writable = 1},
};
// Several parts do not come from the fields: no_wdelay, insecure_locks and anongid=100 are written
// for all four clients. Flavours are joined by a colon, as in sec=krb5:krb5p, and @netgroup, which
// has none, gets no sec option. The options have a fixed order that the checks compare byte by
// byte.
const char *const kClientsText =
    "\t192.168.1.0/24(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
    "anonuid=1025,anongid=100)"
    "\thost.example(ro,async,no_wdelay,insecure,root_squash,insecure_locks,sec=krb5:krb5p,"
    "anonuid=1024,anongid=100)"
    "\t*(rw,sync,no_wdelay,root_squash,insecure_locks,sec=krb5i,anonuid=1025,anongid=100)"
    "\t@netgroup(rw,async,no_wdelay,no_root_squash,insecure_locks,anonuid=1025,anongid=100)";

// Whether the export-entry library is mapped into this process.
bool LibraryMapped() {
    for (const std::string &line : ReadLines("/proc/self/maps"))
        if (line.find("libexportent.so") != std::string::npos) return true;
    return false;
}

// What the stand-in noted since the last call.
std::vector<std::string> TakeLibraryCalls() {
    // A missing notes file means no calls and gives an empty list. The tests also call this before
    // an action, just to throw away older notes.
    std::vector<std::string> calls;
    if (Exists(testsupport::kExportLibraryCalls))
        calls = ReadLines(testsupport::kExportLibraryCalls);
    (void)unlink(testsupport::kExportLibraryCalls);
    return calls;
}

// The exports files are parsed by the export-entry library: each test has the
// stand-in installed.
class NfsRules : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::MakeDirs("/etc");
        testsupport::InstallExportLibrary();
    }
};

}  // namespace

TEST_F(NfsRules, RecordsGiveTheExactTextAndReadBack) {
    unlink(kExports);
    // A missing file is made, 0644, with the rule's line as its only line.
    const std::string path = "/volume1/my share\t#\"\\\xC3\xA9";
    ExtRule rule(path, kClients);
    ASSERT_EQ(0, DRAVNFSExtRuleSetAll(path.c_str(), rule.p));
    // Bytes that would split or end a field are written as a backslash and three octal digits:
    // blank \040, tab \011, # \043, quote \042, backslash \134. The two bytes of the accented
    // letter stay as they are. A record begins with the line end instead of closing with one, so
    // records are simply put one behind the other.
    const std::string line =
        "\n/volume1/my\\040share\\011\\043\\042\\134\xC3\xA9" + std::string(kClientsText);
    EXPECT_EQ(line, ReadFile(kExports));
    struct stat st;
    ASSERT_EQ(0, stat(kExports, &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_FALSE(Exists(kMap));  // an internal volume on a model without expansion units
    DRAV_NFS_EXT_RULE *got = nullptr;
    // The result counts as a find: 1 with a rule to free, 0 with got left null when the path has
    // no rule, -1 on failure.
    ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, path.c_str(), &got));
    EXPECT_EQ(path, got->path);
    ExpectClients(kClients, got, "read back");
    DRAVNFSExtRuleFree(got);

    // The plain rule: the first three fields; to the extended form with sys only.
    DRAV_NFS_RULE *plain = nullptr;
    // The plain form has no fields for insecure and the security flavours, so what follows shows a
    // loss: host.example comes back through DRAVNFSMapRuleToExtRule with sys alone, without
    // insecure, krb5 and krb5p.
    ASSERT_EQ(1, DRAVNFSRuleGet(kExports, path.c_str(), &plain));
    ASSERT_NE(nullptr, plain->first);
    EXPECT_STREQ("host.example", plain->first->next->host);
    EXPECT_EQ(0, plain->first->next->writable);
    EXPECT_EQ(1, plain->first->next->squash);
    EXPECT_EQ(0, plain->first->next->sync);
    DRAV_NFS_EXT_RULE *ext = nullptr;
    ASSERT_EQ(0, DRAVNFSMapRuleToExtRule(plain, &ext));
    ExpectClients({{.host = "192.168.1.0/24", .writable = 1, .sync = 1, .sys = 1},
                   {.host = "host.example", .squash = 1, .sys = 1},
                   {.host = "*", .writable = 1, .squash = 2, .sync = 1, .sys = 1},
                   {.host = "@netgroup", .writable = 1, .sys = 1}},
                  ext, "plain to extended");
    DRAVNFSExtRuleFree(ext);

    // The plain writer (sys only); the file keeps its owner and mode.
    ASSERT_EQ(0, chown(kExports, 1024, 100));
    ASSERT_EQ(0, chmod(kExports, 0640));
    snprintf(plain->path, sizeof(plain->path), "/volume1/plain");
    ASSERT_EQ(0, DRAVNFSRuleSet(kExports, "/volume1/plain", plain));
    DRAVNFSRuleFree(plain);
    // The older record stays first and unchanged, with host.example's insecure and krb5, and the
    // new one follows it. Writing one path must not reduce the options of another.
    EXPECT_EQ(line +
                  "\n/volume1/plain"
                  "\t192.168.1.0/24(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
                  "anonuid=1025,anongid=100)"
                  "\thost.example(ro,async,no_wdelay,root_squash,insecure_locks,sec=sys,"
                  "anonuid=1024,anongid=100)"
                  "\t*(rw,sync,no_wdelay,root_squash,insecure_locks,sec=sys,anonuid=1025,"
                  "anongid=100)"
                  "\t@netgroup(rw,async,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
                  "anonuid=1025,anongid=100)",
              ReadFile(kExports));
    ASSERT_EQ(0, stat(kExports, &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1024u, st.st_uid);
    EXPECT_EQ(100u, st.st_gid);
    EXPECT_TRUE(TempFiles().empty());
    // A file whose temporary name would pass 63 bytes is not written.
    const std::string longName = "/etc/exports" + std::string(46, 'x');
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVNFSRuleDelete(longName.c_str(), "/volume1/x"));
    EXPECT_EQ(0x0900, QLIBCErrGet());
    EXPECT_FALSE(Exists(longName));
}

TEST_F(NfsRules, CaseOnlyDifferencesAreOnePathToTheWriterOnly) {
    WriteFile(kExports,
              "/volume1/Pub a(rw)\n"
              "/volume1/pub b(rw)\n"
              "/volume1/other c(rw)\n");
    // The reader takes each path byte for byte.
    DRAV_NFS_EXT_RULE *got = nullptr;
    ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, "/volume1/pub", &got));
    // The hand-written b(rw) names one option. The reader fills in the rest: root_squash without
    // an id gives squash 2, and sync is on.
    ExpectClients({{.host = "b", .writable = 1, .squash = 2, .sync = 1}}, got, "pub");
    DRAVNFSExtRuleFree(got);
    got = nullptr;
    EXPECT_EQ(0, DRAVNFSExtRuleGet(kExports, "/volume1/PUB", &got));
    EXPECT_EQ(nullptr, got);
    // The writer drops both lines.
    ExtRule rule("/volume1/PUB", {{.host = "d", .writable = 1, .sync = 1, .sys = 1}});
    // Pub, pub and PUB are one path for the writer, so setting a rule for the third spelling
    // removes both older lines instead of adding a third export beside them.
    ASSERT_EQ(0, DRAVNFSExtRuleSetAll("/volume1/PUB", rule.p));
    // Rewriting spells out the entries it keeps: c(rw) comes back with the defaults that the
    // reader filled in, so the file's meaning stays while its text does not.
    const std::string other =
        "\n/volume1/other\tc(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    EXPECT_EQ(other +
                  "\n/volume1/PUB\td(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
                  "anonuid=1025,anongid=100)",
              ReadFile(kExports));
    // Removing a path's rules; removing those of a path without any keeps the rest.
    ASSERT_EQ(0, DRAVNFSRuleDelete(kExports, "/volume1/pub"));
    EXPECT_EQ(other, ReadFile(kExports));
    ASSERT_EQ(0, DRAVNFSRuleDelete(kExports, "/volume1/none"));
    EXPECT_EQ(other, ReadFile(kExports));
    // A rule without clients exports nothing (its path alone would mean everyone).
    ExtRule empty("/volume1/empty", {});
    ASSERT_EQ(0, DRAVNFSExtRuleSetAll("/volume1/empty", empty.p));
    EXPECT_EQ(other, ReadFile(kExports));
}

TEST_F(NfsRules, ChangePathKeepsTheOtherPathsLines) {
    const std::string a =
        "\n/volume1/a\tx(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    const std::string c =
        "\n/volume2/c\tz(ro,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    // The lines of a and c are already in the writer's form and must come through byte for byte.
    // The one of b has insecure behind no_root_squash, so its move also shows the options put into
    // the writer's order.
    WriteFile(kExports,
              a +
                  "\n/volume1/b\ty(rw,async,no_wdelay,no_root_squash,insecure,insecure_locks,"
                  "sec=sys:krb5,anonuid=1025,anongid=100)" +
                  c);
    // The sys and krb5 flavours both survive the move, so it cannot go through the plain form. The
    // moved record goes to the end, and the blank in the new name is escaped.
    ASSERT_EQ(0, DRAVNFSRuleChangePath(kExports, "/volume1/b", "/volume2/b moved"));
    EXPECT_EQ(a + c +
                  "\n/volume2/b\\040moved\ty(rw,async,no_wdelay,insecure,no_root_squash,"
                  "insecure_locks,sec=sys:krb5,anonuid=1025,anongid=100)",
              ReadFile(kExports));
    // No rule: nothing to move, nothing written.
    EXPECT_EQ(0, DRAVNFSRuleChangePath(kExports, "/volume1/none", "/volume1/new"));
    QLIBCErrSet(0);
    // The new path is refused before the old rule is taken out; /volume1/a must still be there
    // afterwards.
    EXPECT_EQ(-1, DRAVNFSRuleChangePath(kExports, "/volume1/a", "/tmp/a"));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(a + c +
                  "\n/volume2/b\\040moved\ty(rw,async,no_wdelay,insecure,no_root_squash,"
                  "insecure_locks,sec=sys:krb5,anonuid=1025,anongid=100)",
              ReadFile(kExports));
}

TEST_F(NfsRules, AnExternalDisksRuleAlsoLandsInTheMapUnderItsGuid) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"usbportcfg", "0x10000"}, {"esataportcfg", "0x20000"}, {"internalportcfg", "0xF"}});
    testsupport::MountTmpfs("/dev/sdq1", "/volumeUSB1/usbshare1-1", 1);
    testsupport::MountTmpfs("/dev/sdq2", "/volumeUSB1/usbshare1-2", 1);
    // Ties the disk name sdq to its GUID. Both mounted partitions are on that disk, so they share
    // the GUID and differ in what follows it in the key.
    testsupport::WriteKeyValues("/tmp/usbguidtab", {{"sdq", "USB-GUID-Q"}});
    const char *opts =
        "(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,anonuid=1025,"
        "anongid=100)";
    // /volumeUSB1/usbshare1-1 gives the GUID and a bar, while usbshare1-2/docs has a 2 behind the
    // bar; the folder docs does not show in the key.
    struct {
        const char *path, *key;
    } const rows[] = {
        {"/volumeUSB1/usbshare1-1", "USB-GUID-Q|"},
        {"/volumeUSB1/usbshare1-2/docs", "USB-GUID-Q|2"},
    };
    std::string exports, map;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        DRAV_NFS_RULE rule{};
        snprintf(rule.path, sizeof(rule.path), "%s", row.path);
        DRAV_NFS_CLIENT client{};
        snprintf(client.host, sizeof(client.host), "10.0.0.9");
        client.writable = 1;
        client.sync = 1;
        // The client is on the stack and only lent to the rule, so this rule must not go to the
        // library's free function.
        rule.first = &client;
        ASSERT_EQ(0, DRAVNFSRuleSetAll(row.path, &rule));
        exports += std::string("\n") + row.path + "\t10.0.0.9" + opts;
        map += std::string("\n") + row.key + "\t10.0.0.9" + opts;
        EXPECT_EQ(exports, ReadFile(kExports));
        EXPECT_EQ(map, ReadFile(kMap));
        // The map is read by its key, which is no volume path.
        DRAV_NFS_EXT_RULE *got = nullptr;
        ASSERT_EQ(1, DRAVNFSExtRuleGet(kMap, row.key, &got));
        ExpectClients({{.host = "10.0.0.9", .writable = 1, .sync = 1, .sys = 1}}, got, "map");
        DRAVNFSExtRuleFree(got);
    }
    // Removing the rule removes it from both files.
    ASSERT_EQ(0, DRAVNFSRuleSetAll("/volumeUSB1/usbshare1-1", nullptr));
    EXPECT_EQ(std::string("\n/volumeUSB1/usbshare1-2/docs\t10.0.0.9") + opts, ReadFile(kExports));
    EXPECT_EQ(std::string("\nUSB-GUID-Q|2\t10.0.0.9") + opts, ReadFile(kMap));
    // A disk whose GUID is unknown: the exports line is written, the map's fails.
    testsupport::WriteKeyValues("/tmp/usbguidtab", {{"sdz", "other"}});
    ExtRule rule("/volumeUSB1/usbshare1-1", {{.host = "h", .writable = 1, .sync = 1, .sys = 1}});
    EXPECT_EQ(-1, DRAVNFSExtRuleSetAll("/volumeUSB1/usbshare1-1", rule.p));
    EXPECT_EQ(std::string("\nUSB-GUID-Q|2\t10.0.0.9") + opts, ReadFile(kMap));
}

TEST_F(NfsRules, OutsidePathsAndHostileHostsLeaveTheFileAlone) {
    const std::string before =
        "\n/volume1/a\tx(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    // The mode differs from the 0644 that a newly made file gets, so the last check would notice
    // if the file had been removed and made again.
    WriteFile(kExports, before, 0600);
    struct {
        // The path is given twice, as an argument and inside the rule, and the rows show that
        // either one can get a call refused. A row without rulePath tests the removal instead.
        const char *what, *path, *rulePath = nullptr, *host = nullptr;
        int squash = 0;
    } const rows[] = {
        {.what = "outside /volume", .path = "/tmp/x", .rulePath = "/tmp/x", .host = "h"},
        {.what = "outside, removal", .path = "/etc"},
        {.what = "rule's own path outside", .path = "/volume1/x", .rulePath = "/etc", .host = "h"},
        {.what = "a parent component",
         .path = "/volume1/x",
         .rulePath = "/volume1/../etc",
         .host = "h"},
        {.what = "a blank adds a client",
         .path = "/volume1/x",
         .rulePath = "/volume1/x",
         .host = "a *(rw"},
        {.what = "a tab", .path = "/volume1/x", .rulePath = "/volume1/x", .host = "a\tb"},
        {.what = "options",
         .path = "/volume1/x",
         .rulePath = "/volume1/x",
         .host = "a(rw,no_root_squash)"},
        {.what = "a closing parenthesis",
         .path = "/volume1/x",
         .rulePath = "/volume1/x",
         .host = "a)"},
        {.what = "a comment", .path = "/volume1/x", .rulePath = "/volume1/x", .host = "a#b"},
        {.what = "a line end", .path = "/volume1/x", .rulePath = "/volume1/x", .host = "a\n/etc *"},
        {.what = "a control byte", .path = "/volume1/x", .rulePath = "/volume1/x", .host = "a\x01"},
        // After the path a leading "-" starts default options, not a client.
        {.what = "a leading dash",
         .path = "/volume1/x",
         .rulePath = "/volume1/x",
         .host = "-rw,no_root_squash"},
        {.what = "a dash alone", .path = "/volume1/x", .rulePath = "/volume1/x", .host = "-"},
        {.what = "no host", .path = "/volume1/x", .rulePath = "/volume1/x", .host = ""},
        {.what = "no squash value",
         .path = "/volume1/x",
         .rulePath = "/volume1/x",
         .host = "h",
         .squash = 3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QLIBCErrSet(0);
        if (row.rulePath == nullptr) {
            EXPECT_EQ(-1, DRAVNFSRuleDelete(kExports, row.path));
        } else {
            ExtRule rule(
                row.rulePath,
                {{.host = row.host, .writable = 1, .squash = row.squash, .sync = 1, .sys = 1}});
            EXPECT_EQ(-1, DRAVNFSExtRuleSetAll(row.path, rule.p));
        }
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        // The host with a line end shows what is at stake: written as it is, it would begin a
        // second line that exports /etc to everyone.
        EXPECT_EQ(before, ReadFile(kExports));
    }
    DRAV_NFS_RULE *rule = nullptr;
    QLIBCErrSet(0);
    // Reading from the exports file also demands a volume path, although DRAVNFSExtRuleGet takes a
    // GUID key when the file is the map.
    EXPECT_EQ(-1, DRAVNFSRuleGet(kExports, "/tmp/x", &rule));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_TRUE(TempFiles().empty());
    struct stat st;
    ASSERT_EQ(0, stat(kExports, &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// The NFS server takes one entry of a host named twice in a line (in any case) and
// fails every later reload, and resolves a name with bytes outside ASCII to
// nothing: such a rule is refused, the file stays. Hosts that differ are written,
// and the server reads every one of them.
TEST_F(NfsRules, ClientsTheServerCannotTakeLeaveTheFileAlone) {
    const std::string before =
        "\n/volume1/a\t10.0.0.9(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    const struct Row {
        const char *what;
        std::vector<Client> clients;
        const char *written;  // nullptr: refused
    } rows[] = {
        {"a host read-write, then read-only",
         {{.host = "10.0.0.1", .writable = 1, .sys = 1}, {.host = "10.0.0.1", .sys = 1}},
         nullptr},
        {"a host twice alike",
         {{.host = "10.0.0.1", .writable = 1, .sys = 1},
          {.host = "10.0.0.2", .sys = 1},
          {.host = "10.0.0.1", .writable = 1, .sys = 1}},
         nullptr},
        {"a name in another case",
         {{.host = "localhost", .writable = 1, .sys = 1}, {.host = "LocalHost", .sys = 1}},
         nullptr},
        {"everyone twice",
         {{.host = "*", .writable = 1, .sys = 1}, {.host = "*", .sys = 1}},
         nullptr},
        {"a name with bytes outside ASCII", {{.host = "h\xC3\xA9st", .sys = 1}}, nullptr},
        {"a byte outside ASCII after a good host",
         {{.host = "10.0.0.1", .sys = 1}, {.host = "nas\x80", .sys = 1}},
         nullptr},
        {"an address and its network of one",
         {{.host = "10.0.0.1", .writable = 1, .sys = 1},
          {.host = "10.0.0.1/32", .sys = 1},
          {.host = "localhost", .sys = 1}},
         "\n/volume1/x\t10.0.0.1(rw,async,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
         "anonuid=1025,anongid=100)\t10.0.0.1/32(ro,async,no_wdelay,no_root_squash,"
         "insecure_locks,sec=sys,anonuid=1025,anongid=100)\tlocalhost(ro,async,no_wdelay,"
         "no_root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)"},
    };
    const std::string exportfsMissing = testsupport::ExportfsMissing();
    testsupport::MakeDirs("/volume1/a");
    testsupport::MakeDirs("/volume1/x");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(kExports, before);
        ExtRule rule("/volume1/x", row.clients);
        QLIBCErrSet(0);
        if (row.written == nullptr) {
            EXPECT_EQ(-1, DRAVNFSExtRuleSetAll("/volume1/x", rule.p));
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            EXPECT_EQ(before, ReadFile(kExports));
        } else {
            ASSERT_EQ(0, DRAVNFSExtRuleSetAll("/volume1/x", rule.p)) << std::hex << QLIBCErrGet();
            EXPECT_EQ(before + row.written, ReadFile(kExports));
        }
        EXPECT_TRUE(TempFiles().empty());
        // Skips just the server's part. The library checks above count on a machine without the
        // tool as well, and the test is marked as skipped at the end.
        if (!exportfsMissing.empty()) continue;
        testsupport::ExportfsRead server = testsupport::ExportfsReadExports();
        EXPECT_TRUE(server.ok) << server.why;
        // One entry for /volume1/a, plus one for each client written: 1 for a refused rule and 1 +
        // 3 = 4 for the last row. A host that the server merged with another would make the number
        // too small.
        EXPECT_EQ(1 + (row.written != nullptr ? row.clients.size() : 0), server.etab.size());
    }
    if (!exportfsMissing.empty())
        GTEST_SKIP() << "not judged by the NFS server: " << exportfsMissing;
}

TEST_F(NfsRules, AHandWrittenFileIsReadAndRewrittenWithItsEntriesKept) {
    // Gathers the forms a person may write: a line carried on by a backslash, a quoted path, an
    // octal escape, default options in front of clients, a path alone, comments, and a file system
    // id given twice.
    WriteFile(kExports,
              "# exports, by hand\n"
              "\n"
              "/volume1/public  10.0.0.1(rw,no_root_squash,sync)   10.0.0.2(ro) \\\n"
              "    *.lan(rw,async,all_squash,anonuid=1000,anongid=1000)\n"
              "\"/volume1/with space\" host(rw,sec=krb5i:sys,insecure,nohide,crossmnt,"
              "subtree_check,secure_locks,no_acl,fsid=7,mountpoint=/volume1,refer=/a@srv,"
              "squash_uids=0-10,20,squash_gids=5,anonuid=1024,wdelay)\n"
              "/volume1/oct\\040al -ro,root_squash a b(rw,) # the defaults first\n"
              "/volume1/alone\n"
              "/volume2/x\thost2(rw,fsid=2b1e5e1a-1111-2222-3333-444455556666,mp,"
              "replicas=/b@s1:/c@s2,fsid=root)   # a comment\n");
    DRAV_NFS_EXT_RULE *got = nullptr;
    ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, "/volume1/public", &got));
    ExpectClients({{.host = "10.0.0.1", .writable = 1, .sync = 1},
                   {.host = "10.0.0.2", .squash = 2, .sync = 1},
                   {.host = "*.lan", .writable = 1, .squash = 2}},
                  got, "public");
    DRAVNFSExtRuleFree(got);
    got = nullptr;
    ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, "/volume1/with space", &got));
    // anonuid=1024 makes the squash 1 rather than 2, though root_squash is not named, and
    // sec=krb5i:sys sets both flags.
    ExpectClients({{.host = "host",
                    .writable = 1,
                    .squash = 1,
                    .sync = 1,
                    .insecure = 1,
                    .krb5i = 1,
                    .sys = 1}},
                  got, "with space");
    DRAVNFSExtRuleFree(got);
    got = nullptr;
    ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, "/volume1/oct al", &got));
    // a takes the defaults as they stand. b(rw,) starts from the same defaults and overrides ro
    // alone, and its trailing comma is accepted.
    ExpectClients({{.host = "a", .squash = 2, .sync = 1},
                   {.host = "b", .writable = 1, .squash = 2, .sync = 1}},
                  got, "octal");
    DRAVNFSExtRuleFree(got);
    got = nullptr;
    ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, "/volume1/alone", &got));
    // In the file a bare path means a client "*" with the default options, so the reader makes one
    // up rather than returning an empty list.
    ExpectClients({{.host = "*", .squash = 2, .sync = 1}}, got, "alone");
    DRAVNFSExtRuleFree(got);

    ExtRule rule("/volume1/alone", {{.host = "new", .writable = 1, .sync = 1, .sys = 1}});
    ASSERT_EQ(0, DRAVNFSExtRuleSetAll("/volume1/alone", rule.p));
    // The rewrite keeps the options but not the spelling: no_acl becomes noacl, mp becomes
    // mountpoint, fsid=root becomes fsid=0, and ids that were not given appear as 65534.
    // secure_locks shows as the absence of insecure_locks, while wdelay is replaced by no_wdelay.
    // Comments, blank lines and the quotes around the path are gone.
    const std::string want =
        "\n/volume1/public"
        "\t10.0.0.1(rw,sync,no_wdelay,no_root_squash,anonuid=65534,anongid=65534)"
        "\t10.0.0.2(ro,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)"
        "\t*.lan(rw,async,no_wdelay,root_squash,all_squash,anonuid=1000,anongid=1000)"
        "\n/volume1/with\\040space"
        "\thost(rw,sync,no_wdelay,nohide,crossmnt,insecure,root_squash,subtree_check,noacl,"
        "fsid=7,mountpoint=/volume1,refer=/a@srv,sec=krb5i:sys,squash_uids=0-10,20,"
        "squash_gids=5,anonuid=1024,anongid=65534)"
        "\n/volume1/oct\\040al"
        "\ta(ro,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)"
        "\tb(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)"
        "\n/volume2/x"
        "\thost2(rw,sync,no_wdelay,root_squash,fsid=0,fsid=2b1e5e1a-1111-2222-3333-444455556666,"
        "mountpoint,replicas=/b@s1:/c@s2,anonuid=65534,anongid=65534)"
        "\n/volume1/alone"
        "\tnew(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)";
    EXPECT_EQ(want, ReadFile(kExports));
    // What the writer wrote it reads back the same: a second pass changes no byte.
    ASSERT_EQ(0, DRAVNFSExtRuleSetAll("/volume1/alone", rule.p));
    EXPECT_EQ(want, ReadFile(kExports));
}

// Option values read in double quotes because they hold white space, a
// control byte or "#" are written back in double quotes: the rewrite of any
// other rule reads back whole, in the stand-in and in the NFS server's own
// exportfs, and a second rewrite changes no byte.
TEST_F(NfsRules, QuotedOptionValuesAreWrittenBackQuoted) {
    const struct Row {
        const char *what, *line, *written;
        const char *etab;  // the value as exportfs notes it; nullptr: exportfs refuses it anyway
    } rows[] = {
        {"a blank in a mount point", "/volume1/q 10.0.0.1(rw,mp=\"a b\")",
         "\n/volume1/q\t10.0.0.1(rw,sync,no_wdelay,root_squash,mountpoint=\"a b\","
         "anonuid=65534,anongid=65534)",
         "mountpoint=a b,"},
        {"a blank in a referral", "/volume1/r 10.0.0.2(rw,refer=\"/x y@srv\")",
         "\n/volume1/r\t10.0.0.2(rw,sync,no_wdelay,root_squash,refer=\"/x y@srv\","
         "anonuid=65534,anongid=65534)",
         "refer=/x\\040y@srv,"},
        {"a hash and a tab in replicas", "/volume1/s 10.0.0.3(rw,replicas=\"/a#b@s1:/c\td@s2\")",
         "\n/volume1/s\t10.0.0.3(rw,sync,no_wdelay,root_squash,replicas=\"/a#b@s1:/c\td@s2\","
         "anonuid=65534,anongid=65534)",
         "replicas=/a\\043b@s1:/c\\011d@s2,"},
        {"a control byte in a mount point", "/volume1/t 10.0.0.4(rw,mountpoint=\"/m\x01n\")",
         "\n/volume1/t\t10.0.0.4(rw,sync,no_wdelay,root_squash,mountpoint=\"/m\x01n\","
         "anonuid=65534,anongid=65534)",
         "mountpoint=/m\x01n,"},
        {"a blank in a file system id", "/volume1/u 10.0.0.5(rw,fsid=\"not a uuid\")",
         "\n/volume1/u\t10.0.0.5(rw,sync,no_wdelay,root_squash,fsid=\"not a uuid\","
         "anonuid=65534,anongid=65534)",
         nullptr},
    };
    const std::string exportfsMissing = testsupport::ExportfsMissing();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(kExports, std::string(row.line) + "\n");
        // The first pass turns the hand-written line into the writer's form; the second starts
        // from that form and must give the same bytes, which fails if the quotes are lost on the
        // way.
        for (int pass = 0; pass < 2; ++pass) {
            QLIBCErrSet(0);
            // No rule exists for this path, so the call removes nothing and serves as a way to
            // have the whole file read and written again.
            ASSERT_EQ(0, DRAVNFSRuleDelete(kExports, "/volume1/none"))
                << "pass " << pass << std::hex << ": 0x" << QLIBCErrGet();
            EXPECT_EQ(row.written, ReadFile(kExports)) << "pass " << pass;
        }
        DRAV_NFS_EXT_RULE *got = nullptr;
        // Cuts the path out of the record: position 0 is the line end, and /volume1/q has 10
        // characters. The names in the table must keep that length.
        const std::string path = std::string(row.written).substr(1, 10);
        EXPECT_EQ(1, DRAVNFSExtRuleGet(kExports, path.c_str(), &got));
        DRAVNFSExtRuleFree(got);
        if (row.etab == nullptr || !exportfsMissing.empty()) continue;
        testsupport::MakeDirs(path);
        testsupport::ExportfsRead server = testsupport::ExportfsReadExports();
        EXPECT_TRUE(server.ok) << server.why;
        // Must stop on an empty table, because the first line is read next. One client in the file
        // means one line there.
        ASSERT_EQ(1u, server.etab.size());
        EXPECT_EQ(0u, server.etab[0].rfind(path + "\t", 0)) << server.etab[0];
        EXPECT_NE(std::string::npos, server.etab[0].find(row.etab)) << server.etab[0];
    }
    if (!exportfsMissing.empty())
        GTEST_SKIP() << "not judged by the NFS server: " << exportfsMissing;
}

// A field that begins with "-" after the path gives default options to the
// clients after it; it is never a client, so no rewrite writes one where it
// would turn into options. A "-host(options)" client, as older releases wrote
// it, is left out and dropped by the next rewrite.
TEST_F(NfsRules, DefaultOptionFieldsAreNeverClients) {
    // In the line of /volume1/c, a stands before the default options and does not get them. b
    // takes rw and no_root_squash, c(ro) overrides rw but keeps no_root_squash, and the dash at
    // the end adds nothing.
    WriteFile(kExports,
              "/volume1/a\th1(rw)\t-(rw,no_root_squash)\n"
              "/volume1/b\t-ro(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
              "anonuid=1025,anongid=100)\n"
              "/volume1/c a -rw,no_root_squash b c(ro) -\n"
              "/volume1/d - e\n"
              "/volume1/e -rw\n");
    // An empty list means that no rule is found. /volume1/b is such a row, because its one field
    // begins with a dash and has its own options; /volume1/e has bare defaults and so means
    // everyone, read-write.
    const struct {
        const char *path;
        std::vector<Client> clients;
    } rows[] = {
        {"/volume1/a", {{.host = "h1", .writable = 1, .squash = 2, .sync = 1}}},
        {"/volume1/b", {}},
        {"/volume1/c",
         {{.host = "a", .squash = 2, .sync = 1},
          {.host = "b", .writable = 1, .sync = 1},
          {.host = "c", .sync = 1}}},
        {"/volume1/d", {{.host = "e", .squash = 2, .sync = 1}}},
        {"/volume1/e", {{.host = "*", .writable = 1, .squash = 2, .sync = 1}}},
    };
    auto expectRules = [&](const std::string &when) {
        for (const auto &row : rows) {
            SCOPED_TRACE(when + " " + row.path);
            DRAV_NFS_EXT_RULE *got = nullptr;
            if (row.clients.empty()) {
                EXPECT_EQ(0, DRAVNFSExtRuleGet(kExports, row.path, &got));
                EXPECT_EQ(nullptr, got);
                continue;
            }
            ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, row.path, &got));
            ExpectClients(row.clients, got, row.path);
            DRAVNFSExtRuleFree(got);
        }
    };
    expectRules("hand-written");
    // Any rewrite writes the entries read back; no field of "-" is among them.
    ASSERT_EQ(0, DRAVNFSRuleDelete(kExports, "/volume1/none"));
    const std::string nobody = "anonuid=65534,anongid=65534)";
    // The line of /volume1/b is missing, since it has no client left to write. The defaults have
    // been worked into the clients: b carries its own rw and no_root_squash, and no field depends
    // on its place in the line any more.
    const std::string want = "\n/volume1/a\th1(rw,sync,no_wdelay,root_squash," + nobody +
                             "\n/volume1/c"
                             "\ta(ro,sync,no_wdelay,root_squash," +
                             nobody + "\tb(rw,sync,no_wdelay,no_root_squash," + nobody +
                             "\tc(ro,sync,no_wdelay,no_root_squash," + nobody +
                             "\n/volume1/d\te(ro,sync,no_wdelay,root_squash," + nobody +
                             "\n/volume1/e\t*(rw,sync,no_wdelay,root_squash," + nobody;
    EXPECT_EQ(want, ReadFile(kExports));
    // What the writer wrote reads back the same, and a second pass changes no byte.
    expectRules("rewritten");
    ASSERT_EQ(0, DRAVNFSRuleDelete(kExports, "/volume1/none"));
    EXPECT_EQ(want, ReadFile(kExports));
    // A caller's read of a rule written back keeps its clients (now with sys).
    for (const auto &row : rows) {
        if (row.clients.empty()) continue;
        SCOPED_TRACE(std::string("through a caller ") + row.path);
        DRAV_NFS_RULE *plain = nullptr;
        ASSERT_EQ(1, DRAVNFSRuleGet(kExports, row.path, &plain));
        // Writes back just what it read, through the plain form. As that form cannot say which
        // flavours were used, the writer sets sys for each client.
        EXPECT_EQ(0, DRAVNFSRuleSet(kExports, row.path, plain));
        DRAVNFSRuleFree(plain);
        std::vector<Client> withSys = row.clients;
        for (Client &c : withSys) c.sys = 1;
        DRAV_NFS_EXT_RULE *got = nullptr;
        ASSERT_EQ(1, DRAVNFSExtRuleGet(kExports, row.path, &got));
        ExpectClients(withSys, got, row.path);
        DRAVNFSExtRuleFree(got);
    }
}

TEST_F(NfsRules, AFileOfTheWrongFormIsNeitherReadNorRewritten) {
    // Each text has one broken spot. In the first it is in the line of /volume1/b, while the rule
    // asked for is the sound one of /volume1/c: the form of the whole file counts, not that of the
    // line looked up.
    const char *const files[] = {
        "/volume1/a h(rw)\n/volume1/b h(rw,bogus)\n/volume1/c h(rw)\n",
        "/volume1/a h(rw\n",
        "/volume1/a h(rw))\n",
        "/volume1/a h(sec=none)\n",
        "/volume1/a h(anonuid=x)\n",
        "/volume1/a h(rw)(ro)\n",
        "/volume1/a h(rw) -bogus g\n",
    };
    for (const char *text : files) {
        SCOPED_TRACE(text);
        WriteFile(kExports, text);
        DRAV_NFS_EXT_RULE *got = nullptr;
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVNFSExtRuleGet(kExports, "/volume1/c", &got));
        EXPECT_EQ(0x4000, QLIBCErrGet());
        EXPECT_EQ(nullptr, got);
        ExtRule rule("/volume1/d", {{.host = "h", .writable = 1, .sync = 1, .sys = 1}});
        QLIBCErrSet(0);
        // Writing has to fail too, since the writer builds the new file from the entries it read,
        // and those it could not read would be lost.
        EXPECT_EQ(-1, DRAVNFSExtRuleSetAll("/volume1/d", rule.p));
        EXPECT_EQ(0x4000, QLIBCErrGet());
        EXPECT_EQ(text, ReadFile(kExports));
        EXPECT_TRUE(TempFiles().empty());
    }
    // No file: no rules.
    unlink(kExports);
    DRAV_NFS_EXT_RULE *got = nullptr;
    // A missing file is a normal state and gives 0, unlike the -1 for a file that cannot be
    // parsed.
    EXPECT_EQ(0, DRAVNFSExtRuleGet(kExports, "/volume1/c", &got));
}

// Every reader and writer loads the library for its one pass over a file and
// unloads it at the end, also when the file is of the wrong form.
TEST_F(NfsRules, EachPassLoadsTheLibraryAndUnloadsItAtItsEnd) {
    const std::string good =
        "\n/volume1/a\tx(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    const std::string bad = "/volume1/a h(rw,bogus)\n";
    const std::vector<std::string> pass = {"load", "setexportent\t/etc/exports\tr", "endexportent",
                                           "unload"};
    std::vector<std::string> twoPasses = pass;
    twoPasses.insert(twoPasses.end(), pass.begin(), pass.end());
    ExtRule rule("/volume1/n", {{.host = "h", .writable = 1, .sync = 1, .sys = 1}});
    auto read = [] {
        DRAV_NFS_EXT_RULE *got = nullptr;
        int rc = DRAVNFSExtRuleGet(kExports, "/volume1/a", &got);
        DRAVNFSExtRuleFree(got);
        return rc;
    };
    auto write = [&] { return DRAVNFSExtRuleSetAll("/volume1/n", rule.p); };
    // result and calls default to 0 and to no calls, so the last row says that writing without an
    // exports file succeeds without loading the library at all. A read without one still loads it,
    // finds nothing to open, and unloads it.
    const struct {
        const char *what;
        const std::string *file = nullptr;  // nullptr: none
        std::function<int()> op;
        int result = 0;
        std::vector<std::string> calls = {};
    } rows[] = {
        {.what = "a read", .file = &good, .op = read, .result = 1, .calls = pass},
        {.what = "a write", .file = &good, .op = write, .calls = pass},
        {.what = "a read of a file of the wrong form",
         .file = &bad,
         .op = read,
         .result = -1,
         .calls = pass},
        {.what = "a write over a file of the wrong form",
         .file = &bad,
         .op = write,
         .result = -1,
         .calls = pass},
        {.what = "a move: a read, then a write",
         .file = &good,
         .op = [] { return DRAVNFSRuleChangePath(kExports, "/volume1/a", "/volume1/b"); },
         .calls = twoPasses},
        {.what = "a read without a file", .op = read, .calls = {"load", "unload"}},
        // A missing file counts as empty: the writer has nothing to parse.
        {.what = "a write without a file", .op = write},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.file != nullptr)
            WriteFile(kExports, *row.file);
        else
            (void)unlink(kExports);
        (void)TakeLibraryCalls();
        EXPECT_EQ(row.result, row.op());
        EXPECT_EQ(row.calls, TakeLibraryCalls());
        // dlopen counts references: one open without its close would leave the library mapped into
        // the process after the pass.
        EXPECT_FALSE(LibraryMapped());
    }
}

// Without the library, or with one that lacks an entry point, every reader and
// writer fails with the loader's log line, and no file changes.
TEST_F(NfsRules, WithoutTheLibraryOrOneOfItsEntryPointsNothingIsReadOrWritten) {
    const std::string before =
        "\n/volume1/a\tx(rw,sync,no_wdelay,root_squash,anonuid=65534,anongid=65534)";
    const struct {
        const char *what;
        const char *library;  // nullptr: none installed
        const char *log;
    } rows[] = {
        {"no library", nullptr,
         "nfs_export_lib\\.cpp:[0-9]+ dlopen failed\\. error = \\(.*libexportent\\.so.*\\)"},
        {"no setexportent", EXPORTENT_STUB_NO_SET,
         "nfs_export_lib\\.cpp:[0-9]+ dlsym failed\\. error=\\(.*setexportent.*\\)"},
        {"no getexportent", EXPORTENT_STUB_NO_GET,
         "nfs_export_lib\\.cpp:[0-9]+ dlsym failed\\. error=\\(.*getexportent.*\\)"},
        {"no endexportent", EXPORTENT_STUB_NO_END,
         "nfs_export_lib\\.cpp:[0-9]+ dlsym failed\\. error=\\(.*endexportent.*\\)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::InstallExportLibrary(row.library);
        WriteFile(kExports, before);
        (void)TakeLibraryCalls();
        testsupport::LogCapture log;
        DRAV_NFS_EXT_RULE *ext = nullptr;
        EXPECT_EQ(-1, DRAVNFSExtRuleGet(kExports, "/volume1/a", &ext));
        EXPECT_EQ(nullptr, ext);
        DRAV_NFS_RULE *plain = nullptr;
        EXPECT_EQ(-1, DRAVNFSRuleGet(kExports, "/volume1/a", &plain));
        EXPECT_EQ(nullptr, plain);
        ExtRule rule("/volume1/n", {{.host = "h", .writable = 1, .sync = 1, .sys = 1}});
        EXPECT_EQ(-1, DRAVNFSExtRuleSetAll("/volume1/n", rule.p));
        EXPECT_EQ(-1, DRAVNFSRuleDelete(kExports, "/volume1/a"));
        EXPECT_EQ(-1, DRAVNFSRuleChangePath(kExports, "/volume1/a", "/volume1/b"));
        log.ExpectHasAll({row.log});
        EXPECT_EQ(before, ReadFile(kExports));
        EXPECT_FALSE(Exists(kMap));
        EXPECT_TRUE(TempFiles().empty());
        // A library that lacks an entry point is unloaded before any pass begins.
        for (const std::string &call : TakeLibraryCalls())
            EXPECT_TRUE(call == "load" || call == "unload") << call;
        EXPECT_FALSE(LibraryMapped());
    }
    // The entry points are handed out only by a whole library.
    DRAVExportEntSetFn set = nullptr;
    DRAVExportEntGetFn get = nullptr;
    DRAVExportEntEndFn end = nullptr;
    // The last row's library, the one without endexportent, is still installed here.
    EXPECT_EQ(-1, NFSExportLibOpen(&set, &get, &end));
    testsupport::InstallExportLibrary();
    ASSERT_EQ(0, NFSExportLibOpen(&set, &get, &end));
    EXPECT_TRUE(set != nullptr && get != nullptr && end != nullptr);
    EXPECT_TRUE(LibraryMapped());
    NFSExportLibClose();
    EXPECT_FALSE(LibraryMapped());
    NFSExportLibClose();  // nothing recorded: nothing to close
    QLIBCErrSet(0);
    // A null place for one entry point is refused even though the library is whole, so a caller
    // cannot ask for two of the three.
    EXPECT_EQ(-1, NFSExportLibOpen(&set, nullptr, &end));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

namespace {

// A client of a directory as the NFS server exports it.
struct Export {
    std::string dir, host;
    bool writable;
    // Compares dir, then host, then writable, in the order of the members. It also brings
    // operator==, so sort and EXPECT_EQ both rest on it.
    auto operator<=>(const Export &) const = default;
};

// gtest finds this by its name and argument type and uses it in failure messages, which would
// otherwise show raw bytes.
void PrintTo(const Export &e, std::ostream *os) {
    *os << e.dir << " " << e.host << (e.writable ? " rw" : " ro");
}

}  // namespace

// One directory has one rule and one host one option list, whatever their
// spelling: what the NFS server's own exportfs exports (its etab) is what the
// cache's reader shows for every spelling of the directory, and exportfs reads
// the whole file without a duplicate, after every write.
TEST_F(NfsRules, OneDirectoryAndOneHostHaveOneRuleWhateverTheSpelling) {
    // The expected values are the server's own view, so unlike the tests above this one has
    // nothing to check without the tool.
    const std::string exportfsMissing = testsupport::ExportfsMissing();
    if (!exportfsMissing.empty())
        GTEST_SKIP() << "not judged by the NFS server: " << exportfsMissing;
    struct Set {
        const char *path;
        std::vector<Client> clients;
        bool refused = false;
    };
    const struct Row {
        const char *what, *before;
        std::vector<Set> sets;
        // Spellings of the exported directories that the cache reads, each with its
        // directory.
        std::vector<std::pair<const char *, const char *>> spellings;
        std::vector<Export> exports;
    } rows[] = {
        {.what = "a rule set in three spellings",
         .before = "",
         .sets = {{"/volume1/a", {{.host = "10.0.0.1", .writable = 1, .sys = 1}}},
                  {"/volume1/a/", {{.host = "10.0.0.1", .sys = 1}}},
                  {"/volume1//a", {{.host = "10.0.0.2", .writable = 1, .sys = 1}}}},
         .spellings = {{"/volume1/a", "/volume1/a"},
                       {"/volume1/a/", "/volume1/a"},
                       {"/volume1//a", "/volume1/a"},
                       {"/volume1/./a", "/volume1/a"}},
         .exports = {{"/volume1/a", "10.0.0.2", true}}},
        {.what = "hand-written lines of other spellings",
         .before = "/volume1/a/ 10.0.0.1(rw)\n/volume1//a 10.0.0.3(ro)\n/volume1/b 10.0.0.4(rw)\n",
         .sets = {{"/volume1/a", {{.host = "10.0.0.1", .sys = 1}}}},
         .spellings = {{"/volume1/a", "/volume1/a"},
                       {"/volume1/a/", "/volume1/a"},
                       {"/volume1/b", "/volume1/b"}},
         .exports = {{"/volume1/a", "10.0.0.1", false}, {"/volume1/b", "10.0.0.4", true}}},
        {.what = "a hand-written host in two spellings",
         .before = "/volume1/b 10.0.0.1(rw) 10.0.0.01(ro)\n/volume1/b/ 10.1(ro) 10.0.0.5(ro)\n",
         .sets = {{"/volume1/c", {{.host = "10.0.0.6", .writable = 1, .sys = 1}}}},
         .spellings = {{"/volume1/b", "/volume1/b"},
                       {"/volume1/b/", "/volume1/b"},
                       {"/volume1/c", "/volume1/c"}},
         .exports = {{"/volume1/b", "10.0.0.1", true},
                     {"/volume1/b", "10.0.0.5", false},
                     {"/volume1/c", "10.0.0.6", true}}},
        {.what = "a rule naming a host in two spellings",
         .before = "/volume1/d 10.0.0.7(rw)\n",
         .sets = {{"/volume1/d",
                   {{.host = "10.0.0.1", .writable = 1, .sys = 1}, {.host = "10.0.0.01", .sys = 1}},
                   true},
                  {"/volume1/d",
                   {{.host = "0x0a000001", .writable = 1, .sys = 1}, {.host = "10.1", .sys = 1}},
                   true}},
         .spellings = {{"/volume1/d", "/volume1/d"}},
         .exports = {{"/volume1/d", "10.0.0.7", true}}},
    };
    for (const char *dir : {"/volume1/a", "/volume1/b", "/volume1/c", "/volume1/d"})
        testsupport::MakeDirs(dir);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(kExports, row.before);
        for (const Set &set : row.sets) {
            SCOPED_TRACE(set.path);
            const std::string before = ReadFile(kExports);
            ExtRule rule(set.path, set.clients);
            QLIBCErrSet(0);
            if (set.refused) {
                EXPECT_EQ(-1, DRAVNFSExtRuleSetAll(set.path, rule.p));
                EXPECT_EQ(0x0D00, QLIBCErrGet());
                EXPECT_EQ(before, ReadFile(kExports));
            } else {
                EXPECT_EQ(0, DRAVNFSExtRuleSetAll(set.path, rule.p)) << std::hex << QLIBCErrGet();
            }
        }
        // What the server exports.
        const testsupport::ExportfsRead server = testsupport::ExportfsReadExports();
        EXPECT_TRUE(server.ok) << server.why << "\n" << ReadFile(kExports);
        std::vector<Export> exported;
        for (const std::string &line : server.etab) {
            const size_t tab = line.find('\t'), open = line.find('(');
            ASSERT_TRUE(tab != std::string::npos && open != std::string::npos) << line;
            exported.push_back({line.substr(0, tab), line.substr(tab + 1, open - tab - 1),
                                line.compare(open + 1, 3, "rw,") == 0});
        }
        // In the order of the server's table.
        std::sort(exported.begin(), exported.end());
        // Vectors compare element by element, so the rows have to list their exports sorted by
        // directory and host; the sort removes any dependence on the order in which exportfs
        // writes its table.
        EXPECT_EQ(row.exports, exported) << ReadFile(kExports);
        // What the cache's reader shows, for every spelling.
        for (const auto &[spelling, dir] : row.spellings) {
            SCOPED_TRACE(spelling);
            std::vector<Export> want;
            for (const Export &e : row.exports)
                if (e.dir == dir) want.push_back(e);
            DRAV_NFS_EXT_RULE *got = nullptr;
            // A spelling of a directory must find the one rule that the directory has, even where
            // the file holds it under another spelling.
            ASSERT_EQ(want.empty() ? 0 : 1, DRAVNFSExtRuleGet(kExports, spelling, &got));
            // Not sorted, so the clients are expected in the file's order too. The directory, not
            // the spelling asked for, goes into the entry so that it can equal the server's.
            std::vector<Export> shown;
            for (const DRAV_NFS_EXT_CLIENT *c = got != nullptr ? got->first : nullptr; c != nullptr;
                 c = c->next)
                shown.push_back({dir, c->host, c->writable == 1});
            DRAVNFSExtRuleFree(got);
            EXPECT_EQ(want, shown);
        }
    }
}
