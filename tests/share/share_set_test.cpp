// The share set on two real volumes (an ext4 image at "/volume1", an ext2 image
// at "/volume2"), with the real share cache, smb.conf, exports file and system
// information file: creations, renames within a volume, moves to the other
// volume, refusals that leave everything as it was, failures after the new
// record was stored that leave the share at its old path, the plug-ins'
// environments, and a move killed at random moments.
#include <gtest/gtest.h>
#include <crypt.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "drav/share_owners.h"
#include "drav_service.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/copy_tree.h"
#include "support/drav_fixture.h"
#include "support/ecryptfs.h"
#include "support/files.h"
#include "support/kill_moments.h"
#include "support/lock_holder.h"
#include "support/log_capture.h"
#include "support/md_fixture.h"
#include "support/space_fixture.h"
#include "support/share_fixture.h"
#include "support/tree.h"
#include "support/two_volumes.h"
#include "support/update_fixture.h"

using testsupport::Exists;
using testsupport::ListTree;
using testsupport::MakeDirs;
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::RelativeTree;
using testsupport::ShareNamed;
using testsupport::Tree;
using testsupport::WithoutSideFiles;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
constexpr const char *kCache = "/tmp/.db.dravshare.3810";
constexpr const char *kInfo = "/etc/dravinfo.conf";
constexpr const char *kExports = "/etc/exports";
constexpr const char *kPluginDir = "/usr/libexec/share_set";
constexpr const char *kNfsOpts =
    "\tx(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1025,anongid=100)";

std::string ExportsLine(const std::string &path) {
    return "\n" + path + kNfsOpts;
}

// A share's tree: files two levels deep, their side files and an AppleDouble file.
void PlantShare(const std::string &top) {
    testsupport::PlantTree(top);
    ASSERT_EQ(unlink((top + "/link").c_str()), 0);
    testsupport::PlantSideFiles(top);
}

// The record of a share as the test writes it.
struct Share {
    std::string name, path;
    unsigned status = 0;
    std::string comment = "papers";
    std::string writers = "Alice";
    int fType = DRAV_SHARE_FTYPE_RW;
    DRAVSHARE Record() {
        static char empty[] = "";
        DRAVSHARE t = {};
        t.szName = name.data();
        t.szComment = comment.data();
        t.szPath = path.data();
        t.szNoAccessList = empty;
        t.szWriteList = writers.data();
        t.szReadList = empty;
        t.fType = fType;
        t.fBrowseable = 1;
        t.status = status;
        return t;
    }
};

int Set(const char *old, Share s) {
    DRAVSHARE rec = s.Record();
    return DRAVShareSet(old, &rec, nullptr);
}

// The section of a share in smb.conf, "" when there is none.
std::string Section(const std::string &name) {
    const std::string conf = ReadFile(kSmbConf);
    const size_t at = conf.find("[" + name + "]\n");
    if (at == std::string::npos) return "";
    const size_t end = conf.find("\n[", at + 1);
    return conf.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The plug-ins' environment of one run ("--pre" or "--post"), PATH left out.
std::map<std::string, std::string> PluginEnv(const std::string &run) {
    std::map<std::string, std::string> env;
    const std::string file = "/tmp/share_set" + run;
    if (!Exists(file)) return env;
    for (const std::string &line : testsupport::ReadLines(file)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.compare(0, eq, "PATH") == 0) continue;
        env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

// What a refused or undone set must leave as it found.
struct Stored {
    std::string smbConf, info, exports;
    Tree vol1, vol2;
    static Stored Now() {
        return {.smbConf = ReadFile(kSmbConf),
                .info = ReadFile(kInfo),
                .exports = ReadFile(kExports),
                .vol1 = WithoutSideFiles(RelativeTree("/volume1")),
                .vol2 = WithoutSideFiles(RelativeTree("/volume2"))};
    }
    // A staging directory left empty counts as nothing.
    void ExpectSame(Stored now) const {
        EXPECT_EQ(smbConf, now.smbConf);
        EXPECT_EQ(info, now.info);
        EXPECT_EQ(exports, now.exports);
        for (Tree *t : {&now.vol1, &now.vol2})
            if (ListTree(t == &now.vol1 ? "/volume1/@tmp" : "/volume2/@tmp").empty())
                t->erase("@tmp");
        EXPECT_EQ(testsupport::TreeDiff(vol1, now.vol1), "");
        EXPECT_EQ(testsupport::TreeDiff(vol2, now.vol2), "");
    }
};

class ShareSet : public testsupport::TwoVolumes {
  protected:
    void SetUp() override {
        TwoVolumes::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        umask(022);
        testsupport::ShareAccounts();
        appliance_.Defaults({{"supportNFS", "yes"}, {"sdcopy", "yes"}, {"usbcopy", "yes"}});
        testsupport::InstallExportLibrary();
        appliance_.StandIn("/usr/drav/bin/dravusbcam");
        MakeDirs("/.machine-fixture");
        WriteFile("/.machine-fixture/ms-per-second", "1000\n");
        WriteFile(kInfo, "hostname=\"nas\"\n");
        WriteFile(kExports, "");
        Fresh();
        // Plug-ins that note their environment, one file a run.
        WriteFile(std::string(kPluginDir) + "/dump",
                  "#!/bin/sh\n"
                  "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "tr '\\0' '\\n' < /proc/$$/environ | sort > /tmp/share_set$1\n",
                  0755);
    }
    // smb.conf with the share "public" alone, the volumes without shares.
    static void Fresh() {
        WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n");
        (void)unlink(kCache);
        for (const char *vol : {"/volume1", "/volume2"})
            for (const auto &e : std::filesystem::directory_iterator(vol))
                if (e.path().filename() != "lost+found") std::filesystem::remove_all(e.path());
        ASSERT_EQ(Set(nullptr, {"public", "/volume1/public"}), 0);
    }
    // The share "docs" on /volume1 with a tree, named by every reference.
    void Docs() {
        Fresh();
        ASSERT_EQ(Set(nullptr, {"docs", "/volume1/docs"}), 0);
        PlantShare("/volume1/docs");
        WriteFile("/volume1/@eaDir/docs@DravEAStream", "the share directory's stream");
        WriteFile(kInfo,
                  "hostname=\"nas\"\nsdcopyfolder=\"docs\"\nusbcopyfolder=\"docs\"\n"
                  "ftpanonymousroot=\"Docs\"\ndefshare=\"docs\"\n");
        WriteFile(kExports, ExportsLine("/volume1/public") + ExportsLine("/volume1/docs"));
        (void)unlink("/tmp/share_set--pre");
        (void)unlink("/tmp/share_set--post");
    }
    testsupport::Appliance appliance_;
};

TEST_F(ShareSet, CreationMakesTheDirectoryRecordSectionAndRunsThePlugins) {
    struct Row {
        const char *name, *path;
        const char *answer413;  // the kernel's answer, nullptr none
        mode_t mode;
    } rows[] = {
        {"docs", "/volume1/docs", nullptr, 0777},
        {"kept", "/volume2/kept", "1", 0755},
        {"refused", "/volume2/refused", "-1", 0777},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.answer413 != nullptr)
            WriteFile("/.machine-fixture/syscall413", std::string(row.answer413) + "\n");
        ASSERT_EQ(Set(nullptr, {row.name, row.path}), 0);
        EXPECT_EQ(ModeOf(row.path), row.mode);
        auto got = ShareNamed(row.name);
        ASSERT_TRUE(got);
        EXPECT_STREQ(got->szPath, row.path);
        EXPECT_STREQ(got->szWriteList, "Alice");
        const std::string section = Section(row.name);
        EXPECT_NE(section.find(std::string("\tpath=") + row.path + "\n"), std::string::npos)
            << section;
        EXPECT_EQ(section.find("forbidden"), std::string::npos);
        for (const char *run : {"--pre", "--post"}) {
            const std::map<std::string, std::string> want = {{"RESULT", "0"},
                                                             {"SHARE_NAME", row.name},
                                                             {"SHARE_PATH", row.path},
                                                             {"SHARE_STATUS", "normal"}};
            EXPECT_EQ(PluginEnv(run), want) << run;
        }
        (void)unlink("/.machine-fixture/syscall413");
    }
    EXPECT_TRUE(Exists("/volume1/public"));
    EXPECT_NE(Section("public"), "") << "the other shares stay";
    // An encrypted share gets its lower directory beside its path.
    ASSERT_EQ(Set(nullptr, {"secret", "/volume1/secret", DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED}),
              0);
    EXPECT_EQ(ModeOf("/volume1/@secret@"), 0777u);
    EXPECT_NE(Section("secret").find("\tbrowseable=no\n\tencryption=show\n"), std::string::npos)
        << Section("secret");
}

// Plug-ins that cannot be collected fail the set before anything is made.
TEST_F(ShareSet, APluginInitialisationFailureFailsTheSet) {
    WriteFile("/usr/local/libexec/share_set", "not a directory");
    const Stored before = Stored::Now();
    testsupport::LogCapture log;
    EXPECT_EQ(Set(nullptr, {"docs", "/volume1/docs"}), -1);
    before.ExpectSame(Stored::Now());
    EXPECT_FALSE(ShareNamed("docs"));
    EXPECT_TRUE(log.Has(".*share_set\\.cpp:[0-9]+ Fail to do plugin init\\[.*"));
}

TEST_F(ShareSet, CreationRefusals) {
    MakeDirs("/volume2/exists");
    ASSERT_EQ(chmod("/volume2/exists", 0750), 0);
    const mode_t etc = ModeOf("/etc");
    struct Row {
        const char *name, *path;
        int code;
        bool readOnly;
    } rows[] = {
        {"PUBLIC", "/volume1/PUBLIC", DRAV_E_SHARE_EXISTS, false},
        {"etc", "/volume1/../etc", DRAV_E_SHARE_PATH, false},
        {"bad/name", "/volume1/bad", DRAV_E_SHARE_NAME, false},
        {"nowhere", "/tmp/nowhere", QLIBC_E_PARAM, false},
        {"missing", "/volume2/missing", DRAV_E_MOVE_READONLY, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.readOnly) ReadOnly("/volume2", true);
        const Stored before = Stored::Now();
        QLIBCErrSet(0);
        EXPECT_EQ(Set(nullptr, {row.name, row.path}), -1);
        EXPECT_EQ(QLIBCErrGet(), row.code);
        before.ExpectSame(Stored::Now());
        if (row.readOnly) ReadOnly("/volume2", false);
    }
    EXPECT_EQ(ModeOf("/etc"), etc) << "no chmod outside a volume";
    EXPECT_FALSE(Exists("/.machine-fixture/calls") &&
                 ReadFile("/.machine-fixture/calls").find("413 /volume1/../etc") !=
                     std::string::npos);

    // A read-only volume takes a share in a directory it holds, as it is.
    ReadOnly("/volume2", true);
    EXPECT_EQ(Set(nullptr, {"exists", "/volume2/exists"}), 0);
    ReadOnly("/volume2", false);
    EXPECT_EQ(ModeOf("/volume2/exists"), 0750u);
    EXPECT_NE(Section("exists"), "");
}

// A rename within a volume and a move to the other one: the data, its side
// files and every reference by name or path follow.
TEST_F(ShareSet, RenameAndMoveTakeEveryReferenceAlong) {
    struct Row {
        const char *what, *name, *path;
        bool moved;  // a moved directory gets mode 0777, a renamed one keeps its own
    } rows[] = {
        {"rename within the volume", "papers", "/volume1/papers", false},
        {"move to the other volume", "docs", "/volume2/docs", true},
        {"rename and move", "papers", "/volume2/papers", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Docs();
        const Tree before = RelativeTree("/volume1/docs");
        ASSERT_EQ(Set("docs", {row.name, row.path}), 0) << std::hex << QLIBCErrGet();
        EXPECT_FALSE(Exists("/volume1/docs"));
        const Tree got = RelativeTree(row.path);
        Tree want = WithoutSideFiles(before);
        if (row.moved) want.at(".").mode = 0777;
        EXPECT_EQ(testsupport::TreeDiff(want, WithoutSideFiles(got)), "");
        for (const char *side : {"@eaDir/a.txt@DravEAStream", "@eaDir/sub/.cover"}) {
            ASSERT_EQ(got.count(side), 1u) << side;
            EXPECT_EQ(got.at(side).data, before.at(side).data) << side;
        }
        const std::string volume = std::string(row.path).substr(0, 8);
        EXPECT_EQ(ReadFile(volume + "/@eaDir/" + row.name + "@DravEAStream"),
                  "the share directory's stream");
        EXPECT_EQ(ListTree("/volume2/@tmp"), std::vector<std::string>{}) << "@tmp empty";
        auto rec = ShareNamed(row.name);
        ASSERT_TRUE(rec);
        EXPECT_STREQ(rec->szPath, row.path);
        if (strcmp(row.name, "docs") != 0) {
            EXPECT_FALSE(ShareNamed("docs"));
        }
        EXPECT_EQ(Section(row.name).find("forbidden"), std::string::npos) << Section(row.name);
        EXPECT_NE(Section(row.name).find(std::string("\tpath=") + row.path + "\n"),
                  std::string::npos);
        const std::string n = row.name;
        EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nsdcopyfolder=\"" + n +
                                       "\"\nusbcopyfolder=\"" + n + "\"\nftpanonymousroot=\"" + n +
                                       "\"\ndefshare=\"" + n + "\"\n");
        EXPECT_EQ(ReadFile(kExports), ExportsLine("/volume1/public") + ExportsLine(row.path));
        const std::map<std::string, std::string> want0 = {
            {"ORIGIN_SHARE_NAME", "docs"},     {"ORIGIN_SHARE_PATH", "/volume1/docs"},
            {"ORIGIN_SHARE_STATUS", "normal"}, {"RESULT", "0"},
            {"SHARE_NAME", row.name},          {"SHARE_PATH", row.path},
            {"SHARE_STATUS", "normal"}};
        EXPECT_EQ(PluginEnv("--pre"), want0);
        EXPECT_EQ(PluginEnv("--post"), want0);
    }
}

// The exports line changes under the exports lock: while another process
// holds it, the line stays (logged) and the rename goes on.
TEST_F(ShareSet, TheExportsLineChangesUnderTheExportsLock) {
    Docs();
    const std::string exports = ReadFile(kExports);
    testsupport::LogCapture log;
    {
        testsupport::NamedLockHolder holder(0x200 | 6);
        ASSERT_TRUE(holder.Held());
        ASSERT_EQ(Set("docs", {"papers", "/volume1/papers"}), 0);
    }
    EXPECT_EQ(ReadFile(kExports), exports);
    EXPECT_TRUE(log.Has(".*:[0-9]+ Failed to change path from /volume1/docs to /volume1/papers"));
    EXPECT_TRUE(Exists("/volume1/papers/a.txt"));
}

// A change of the comment alone moves nothing, names the same share everywhere
// and gives a missing default share its default.
TEST_F(ShareSet, ACommentChangeMovesNothing) {
    Docs();
    WriteFile(kInfo, "hostname=\"nas\"\nsdcopyfolder=\"docs\"\n");
    const Tree before = RelativeTree("/volume1/docs");
    Share s{"Docs", "/volume1/docs"};
    s.comment = "renamed in case only, new comment";
    ASSERT_EQ(Set("docs", s), 0);
    EXPECT_EQ(testsupport::TreeDiff(before, RelativeTree("/volume1/docs")), "");
    EXPECT_NE(Section("Docs").find("comment=\"renamed in case only, new comment\""),
              std::string::npos);
    EXPECT_EQ(Section("docs"), "");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nsdcopyfolder=\"Docs\"\ndefshare=\"public\"\n");
    EXPECT_EQ(ReadFile(kExports), ExportsLine("/volume1/public") + ExportsLine("/volume1/docs"));
}

// Refusals of a change: everything stays as it was.
TEST_F(ShareSet, ChangeRefusalsLeaveEverythingUnchanged) {
    Docs();
    const std::string longName(143, 'n');
    WriteFile("/volume1/docs/sub/" + longName, "a name too long for encryption");
    struct Row {
        const char *what;
        Share to;
        int code;
        const char *old = "docs";
    } rows[] = {
        {"read-only destination", {"docs", "/volume2/docs"}, DRAV_E_MOVE_READONLY},
        {"a name too long before encryption",
         {"docs", "/volume1/docs", DRAV_SHARE_ENCRYPTED},
         DRAV_E_EA_NAMELEN},
        {"a mount below the share", {"docs", "/volume2/docs"}, 0x9A00},
        {"a path outside the volumes", {"docs", "/volume1/../etc"}, DRAV_E_SHARE_PATH},
        {"a new name in use", {"PUBLIC", "/volume1/docs"}, DRAV_E_SHARE_EXISTS},
        {"no such share", {"none", "/volume1/none"}, DRAV_E_SHARE_NOENT, "none"},
    };
    testsupport::Mounts mounts;
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        const bool ro = row.code == DRAV_E_MOVE_READONLY, below = row.code == 0x9A00;
        MakeDirs("/volume1/docs/mnt");
        const Stored before = Stored::Now();
        if (ro) ReadOnly("/volume2", true);
        if (below) mounts.Tmpfs("below", "/volume1/docs/mnt", 1);
        QLIBCErrSet(0);
        EXPECT_EQ(Set(row.old, row.to), -1);
        EXPECT_EQ(QLIBCErrGet(), row.code);
        if (ro) ReadOnly("/volume2", false);
        if (below) mounts.UnmountAll();
        before.ExpectSame(Stored::Now());
        EXPECT_EQ(ModeOf("/etc"), 0755u);
    }
    // Encryption whose mount fails (no key file yet): the directory set aside
    // comes back and the share is as it was, unsuspended.
    ASSERT_EQ(unlink(("/volume1/docs/sub/" + longName).c_str()), 0);
    const Stored before = Stored::Now();
    QLIBCErrSet(0);
    EXPECT_EQ(Set("docs", {"docs", "/volume1/docs", DRAV_SHARE_ENCRYPTED}), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xA900);
    before.ExpectSame(Stored::Now());
}

// A record that smb.conf cannot carry, or that Samba would read otherwise, is
// refused before anything is made or stored: the cache never holds a share
// that smb.conf lacks, and the creations and changes after it go on.
TEST_F(ShareSet, ARecordSmbConfCannotCarryIsNeverStored) {
    ASSERT_EQ(Set(nullptr, {"docs", "/volume1/docs"}), 0);
    auto with = [](Share s, const char *writers, int fType) {
        s.writers = writers;
        s.fType = fType;
        return s;
    };
    constexpr int kRW = DRAV_SHARE_FTYPE_RW;
    const struct Row {
        const char *what;
        Share to;
        int code;
    } rows[] = {
        {"a double quote in a list entry", with({"quoted", "/volume1/quoted"}, "a\"b", kRW),
         QLIBC_E_PARAM},
        {"a double quote beside other entries",
         with({"quoted", "/volume1/quoted"}, "Alice,\"@staff\"", kRW), QLIBC_E_PARAM},
        {"an access type of none", with({"untyped", "/volume1/untyped"}, "Alice", 0),
         QLIBC_E_PARAM},
        {"an access type without a known bit", with({"odd", "/volume1/odd"}, "Alice", 8),
         DRAV_E_SHARE_FTYPE},
        {"two blanks in the name", {"dblname  x", "/volume1/dblname"}, QLIBC_E_PARAM},
        {"two blanks in the path", {"spaced", "/volume1/a  b"}, QLIBC_E_PARAM},
        {"a blank ending the path", {"trail", "/volume1/trail "}, QLIBC_E_PARAM},
    };
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const Stored before = Stored::Now();
        QLIBCErrSet(0);
        EXPECT_EQ(Set(nullptr, row.to), -1);
        EXPECT_EQ(QLIBCErrGet(), row.code);
        before.ExpectSame(Stored::Now());
        EXPECT_FALSE(ShareNamed(row.to.name.c_str()));
        // The same fields as a change of a share that exists.
        Share change = row.to;
        QLIBCErrSet(0);
        EXPECT_EQ(Set("docs", change), -1);
        EXPECT_EQ(QLIBCErrGet(), row.code);
        before.ExpectSame(Stored::Now());
        auto docs = ShareNamed("docs");
        ASSERT_TRUE(docs);
        EXPECT_STREQ(docs->szPath, "/volume1/docs");
        EXPECT_STREQ(docs->szWriteList, "Alice");
        // Nothing the writer refuses was stored: the next creation and change go on.
        const std::string next = "next" + std::to_string(++round);
        EXPECT_EQ(Set(nullptr, {next, "/volume1/" + next}), 0) << std::hex << QLIBCErrGet();
        Share comment{"docs", "/volume1/docs"};
        comment.comment = next;
        EXPECT_EQ(Set("docs", comment), 0) << std::hex << QLIBCErrGet();
        EXPECT_NE(Section("docs").find("\tcomment=\"" + next + "\"\n"), std::string::npos);
    }
}

// A write-back of smb.conf that fails after the new record was stored (here
// for a record planted past every check) takes the record out again: the
// cache holds the share as smb.conf has it.
TEST_F(ShareSet, AFailedWriteBackGivesTheStoredRecordUp) {
    Docs();
    {
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        ASSERT_TRUE(db);
        Share planted{"planted", "/volume1/planted"};
        planted.writers = "a\"b";
        DRAVSHARE t = planted.Record();
        drav::SharePtr share(DRAVShareAlloc(&t));
        ASSERT_TRUE(share);
        qlibc::MallocPtr<void> value(DRAVShareDBPack(share.get()));
        ASSERT_TRUE(value);
        const int cbValue = share->cbPacked - static_cast<int>(sizeof(DRAVSHARE)) + 56;
        ASSERT_EQ(QLIBCBdbSet(db->pDb, "PLANTED", 8, value.get(), cbValue), 0);
    }
    const std::string conf = ReadFile(kSmbConf), info = ReadFile(kInfo);
    struct Row {
        const char *what, *old;
        Share to;
        const char *gone;  // the name that must not be found afterwards
    } rows[] = {
        {"a creation", nullptr, {"new", "/volume1/new"}, "new"},
        {"a comment change", "docs", {"docs", "/volume1/docs", 0, "a new comment"}, nullptr},
        {"a rename in place", "docs", {"papers", "/volume1/docs"}, "papers"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QLIBCErrSet(0);
        EXPECT_EQ(Set(row.old, row.to), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_EQ(ReadFile(kSmbConf), conf);
        EXPECT_EQ(ReadFile(kInfo), info) << "the references stay with the old name";
        if (row.gone != nullptr) {
            EXPECT_FALSE(ShareNamed(row.gone));
        }
        auto docs = ShareNamed("docs");
        ASSERT_TRUE(docs);
        EXPECT_STREQ(docs->szComment, "papers");
        EXPECT_STREQ(docs->szPath, "/volume1/docs");
    }
}

// A path through a symbolic link is refused, wherever the link is and
// wherever it leads (outside the volumes or to a directory of the same volume):
// nothing is made, given a mode or moved where the link leads, and the share
// stays as it was.
TEST_F(ShareSet, APathThroughALinkIsRefused) {
    constexpr const char *kOutside = "/srv/outside";
    struct Row {
        const char *what;
        const char *old = nullptr;  // nullptr: a creation
        Share to;
        std::vector<std::pair<std::string, std::string>> links;  // target, link
        const char *led;             // the directory a link leads to: untouched
        bool shareDirFirst = false;  // the share's own directory is made before the refusal
    } rows[] = {
        {.what = "a link at the last component",
         .to = {"lnk", "/volume1/lnk"},
         .links = {{kOutside, "/volume1/lnk"}},
         .led = kOutside},
        {.what = "a link in the middle with a new directory below",
         .to = {"new", "/volume1/sub/lnk2/new"},
         .links = {{kOutside, "/volume1/sub/lnk2"}},
         .led = kOutside},
        {.what = "a link to a directory of the same volume",
         .to = {"inside", "/volume1/lnk3"},
         .links = {{"/volume1/inside", "/volume1/lnk3"}},
         .led = "/volume1/inside"},
        {.what = "an encrypted share whose lower directory is a link",
         .to = {"secret", "/volume1/secret", DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED},
         .links = {{kOutside, "/volume1/@secret@"}},
         .led = kOutside,
         .shareDirFirst = true},
        {.what = "a move to the other volume through a link",
         .old = "docs",
         .to = {"docs", "/volume2/lnk/docs"},
         .links = {{"/volume2/inside", "/volume2/lnk"}},
         .led = "/volume2/inside"},
        {.what = "a rename through a link",
         .old = "docs",
         .to = {"papers", "/volume1/lnk/papers"},
         .links = {{"/volume1/inside", "/volume1/lnk"}},
         .led = "/volume1/inside"},
        {.what = "a move onto a link",
         .old = "docs",
         .to = {"docs", "/volume2/lnk"},
         .links = {{"/volume2/inside", "/volume2/lnk"}},
         .led = "/volume2/inside"},
        // The source is entered like the target: what the link leads to is
        // never copied into the new share.
        {.what = "a move to the other volume whose old directory is now a link",
         .old = "docs",
         .to = {"docs", "/volume2/docs"},
         .links = {{kOutside, "/volume1/docs"}},
         .led = kOutside},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        Docs();
        for (const char *dir : {kOutside, "/volume1/inside", "/volume2/inside"}) {
            std::filesystem::remove_all(dir);
            WriteFile(std::string(dir) + "/kept", "kept");
            ASSERT_EQ(chmod(dir, 0750), 0);
        }
        for (const auto &[target, link] : row.links) {
            std::filesystem::remove_all(link);
            testsupport::PlantLink(target, link);
        }
        const Stored before = Stored::Now();
        auto stored = ShareNamed("docs");
        ASSERT_TRUE(stored);
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(Set(row.old, row.to), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_SHARE_PATH);
        EXPECT_TRUE(
            log.Has(".*:[0-9]+ The path \\[.*\\] passes through a link or a dot part: "
                    "refused"));
        EXPECT_EQ(ModeOf(row.led), 0750u);
        EXPECT_EQ(ListTree(row.led), std::vector<std::string>{"kept"});
        for (const auto &[target, link] : row.links) EXPECT_EQ(testsupport::LinkOf(link), target);
        if (row.shareDirFirst) {
            EXPECT_FALSE(ShareNamed(row.to.name.c_str()));
        } else {
            before.ExpectSame(Stored::Now());
        }
        if (row.old == nullptr) {
            EXPECT_FALSE(ShareNamed(row.to.name.c_str()));
            continue;
        }
        auto rec = ShareNamed("docs");
        ASSERT_TRUE(rec);
        testsupport::ExpectShare({.name = "docs",
                                  .comment = "papers",
                                  .path = "/volume1/docs",
                                  .noAccess = "",
                                  .write = "Alice",
                                  .read = "",
                                  .fType = 2,
                                  .fBrowseable = 1,
                                  .status = stored->status},
                                 rec.get(), "the old record");
        EXPECT_FALSE(ShareNamed("papers"));
    }
    // Below a real directory a share is made as before.
    MakeDirs("/volume1/sub/real");
    ASSERT_EQ(Set(nullptr, {"deeper", "/volume1/sub/real/deeper"}), 0);
    EXPECT_EQ(ModeOf("/volume1/sub/real/deeper"), 0777u);
}

// A failure after the new record was stored, while the data is still at its
// old path: the staged copy goes, the record and smb.conf name the old path
// again, unsuspended, and every reference is put back.
TEST_F(ShareSet, FailuresAfterTheStoreLeaveTheShareAtItsOldPath) {
    struct Row {
        const char *what;
        Share to;
        const char *blocker = nullptr;  // a file in the way of the finish
        bool infoPinned = false;        // the information file cannot be replaced
        int code;
    } rows[] = {
        {.what = "copy folder write, rename",
         .to = {"papers", "/volume1/papers"},
         .infoPinned = true,
         .code = 0x2800},
        {.what = "copy folder write, move",
         .to = {"docs", "/volume2/docs"},
         .infoPinned = true,
         .code = 0x2800},
        {.what = "finish of a rename",
         .to = {"papers", "/volume1/papers"},
         .blocker = "/volume1/papers/x",
         .code = 0x2800},
        {.what = "finish of a move",
         .to = {"docs", "/volume2/docs"},
         .blocker = "/volume2/docs",
         .code = 0x3A00},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        Docs();
        if (row.blocker != nullptr) WriteFile(row.blocker, "in the way");
        const Stored before = Stored::Now();
        auto stored = ShareNamed("docs");
        // A file mounted on itself: it reads, but no rewrite can be renamed over it.
        if (row.infoPinned) {
            ASSERT_EQ(mount(kInfo, kInfo, nullptr, MS_BIND, nullptr), 0);
        }
        QLIBCErrSet(0);
        EXPECT_EQ(Set("docs", row.to), -1);
        EXPECT_EQ(QLIBCErrGet(), row.code);
        if (row.infoPinned) {
            ASSERT_EQ(umount(kInfo), 0);
        }
        before.ExpectSame(Stored::Now());
        auto rec = ShareNamed("docs");
        ASSERT_TRUE(rec);
        testsupport::ExpectShare({.name = "docs",
                                  .comment = "papers",
                                  .path = "/volume1/docs",
                                  .noAccess = "",
                                  .write = "Alice",
                                  .read = "",
                                  .fType = 2,
                                  .fBrowseable = 1,
                                  .status = stored->status},
                                 rec.get(), "the old record");
        if (row.to.name != "docs") {
            EXPECT_FALSE(ShareNamed(row.to.name.c_str()));
        }
        EXPECT_EQ(PluginEnv("--post").at("RESULT"), "-1");
    }
}

// A file whose writer changes it during every copy of a move: the share's
// data has reached its new path, where the share stays (its record names it),
// the file stays at the old path, and the change fails with 0x3900.
int g_changing = -1;  // the file, open wherever the move takes it
void ChangeWhileCopied(int64_t, int64_t) {
    (void)qlibc::WriteAll(g_changing, "+", 1);
}

TEST_F(ShareSet, AMoveWhoseSourceKeepsChangingLeavesTheShareWhereItsDataWent) {
    Docs();
    const qlibc::Fd changing(open("/volume1/docs/a.txt", O_WRONLY | O_APPEND | O_CLOEXEC));
    g_changing = changing.Get();
    DRAV_COPY_OPTION opt{};
    opt.pfnProgress = ChangeWhileCopied;
    Share to{"docs", "/volume2/docs"};
    DRAVSHARE rec = to.Record();
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareSet("docs", &rec, &opt), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x3900);
    auto stored = ShareNamed("docs");
    ASSERT_TRUE(stored);
    EXPECT_STREQ(stored->szPath, "/volume2/docs");
    EXPECT_TRUE(ReadFile("/volume1/docs/a.txt").starts_with("alpha+"));
    EXPECT_FALSE(Exists("/volume1/docs/sub")) << "what the copy took went";
    EXPECT_EQ(ReadFile("/volume2/docs/sub/b.bin").size(), 100000u);
}

std::string LinkOf(const std::string &path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof(buf));
    return n < 0 ? "(none)" : std::string(buf, static_cast<size_t>(n));
}

// The photo service's link follows its share: a move re-points it, a rename
// away removes it, a rename onto the service's name sets it.
TEST_F(ShareSet, ThePhotoServiceLinkFollowsItsShare) {
    appliance_.Defaults({{"supportNFS", "yes"}, {"supportphoto", "yes"}});
    qlibc::info::ResetCaches();
    ASSERT_EQ(Set(nullptr, {"photo", "/volume1/photo"}), 0);
    WriteFile("/volume1/photo/album/1.jpg", "jpeg");
    ASSERT_EQ(DRAVServiceLinkSet(2, "/volume1/photo"), 0);
    ASSERT_EQ(Set("photo", {"photo", "/volume2/photo"}), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume2/photo");
    EXPECT_EQ(ReadFile("/volume2/photo/album/1.jpg"), "jpeg");
    ASSERT_EQ(Set("photo", {"photo2", "/volume2/photo2"}), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "(none)");
    ASSERT_EQ(Set(nullptr, {"photos", "/volume1/photos"}), 0);
    ASSERT_EQ(Set("photos", {"photo", "/volume1/photo"}), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/photo");
}

// Encryption on and off with the eCryptfs stand-ins: the plain directory is
// set aside, the encrypted share mounted on its path and filled, the key file
// written; turning it off copies the decrypted data out and drops the keys.
class ShareSetEncryption : public ShareSet {
  protected:
    void SetUp() override {
        ShareSet::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::InstallEcryptfs(appliance_);
        appliance_.StandIn("/usr/drav/bin/dravkvxnotify");
    }
    void TearDown() override {
        for (const char *m : {"/volume1/docs/mnt", "/volume1/@docs@/mnt", "/volume1/docs"})
            if (testsupport::IsMounted(m)) (void)umount2(m, MNT_DETACH);
        ShareSet::TearDown();
    }
    // The share "docs" with a 142-byte name in its tree and the key file the
    // user's key write left, wrapped with W(docs).
    void KeyFileAndDocs() {
        Docs();
        WriteFile("/volume1/docs/sub/" + std::string(142, 'f'), "a name that just fits");
        before_ = WithoutSideFiles(RelativeTree("/volume1/docs"));
        MakeDirs("/usr/drav/etc/.encrypt");
        struct crypt_data cd = {};
        wrap_ = crypt_r("docs", "$1$Kq7vTz3w", &cd);
        WriteFile("/usr/drav/etc/.encrypt/docs", testsupport::ToyKeyFile(wrap_, "stored-key"),
                  0600);
    }
    std::string wrap_;
    Tree before_;
    static std::vector<std::vector<std::string>> CallsOf(const std::string &tool) {
        std::vector<std::vector<std::string>> out;
        for (const auto &c : testsupport::Appliance::Calls())
            if (!c.empty() && c[0] == tool) out.push_back(c);
        return out;
    }
};

TEST_F(ShareSetEncryption, EncryptThenDecrypt) {
    KeyFileAndDocs();
    const std::string w = wrap_;
    const Tree before = before_;
    struct crypt_data cd = {};
    Share enc{"docs", "/volume1/docs", DRAV_SHARE_ENCRYPTED};
    ASSERT_EQ(Set("docs", enc), 0) << std::hex << QLIBCErrGet();
    auto mounts = CallsOf("/usr/drav/sbin/mount.ecryptfs");
    ASSERT_EQ(mounts.size(), 1u);
    // The lower folder and the share, as the walk opened them.
    EXPECT_EQ(mounts[0][1], "/volume1/@docs@");
    EXPECT_EQ(mounts[0][2], "/volume1/docs");
    testsupport::ExpectEcryptfsGivenWalked();
    EXPECT_TRUE(testsupport::IsMounted("/volume1/docs"));
    Tree got = WithoutSideFiles(RelativeTree("/volume1/@docs@"));
    Tree want = before;
    want.erase(".");
    got.erase(".");
    EXPECT_EQ(testsupport::TreeDiff(want, got), "") << "the data is in the encrypted share";
    for (const auto &e : std::filesystem::directory_iterator("/volume1"))
        EXPECT_EQ(e.path().filename().string().find("docs_bkp"), std::string::npos)
            << "the set-aside copy is gone";
    EXPECT_EQ(ListTree("/volume1/@tmp"), std::vector<std::string>{});
    auto rec = ShareNamed("docs");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->status & 0xF, unsigned(DRAV_SHARE_ENCRYPTED));
    EXPECT_NE(Section("docs").find("\tencryption=yes\n"), std::string::npos) << Section("docs");
    std::string pass, key;
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/usr/drav/etc/.encrypt/docs", &pass, &key));
    EXPECT_EQ(pass, w);
    EXPECT_EQ(key, crypt_r("stored-key", w.c_str(), &cd)) << "key mode 4: the stored key crypted";
    EXPECT_EQ(PluginEnv("--post").at("SHARE_STATUS"), "decrypt");
    EXPECT_EQ(PluginEnv("--post").at("ORIGIN_SHARE_STATUS"), "normal");

    ASSERT_EQ(Set("docs", {"docs", "/volume1/docs"}), 0) << std::hex << QLIBCErrGet();
    EXPECT_FALSE(testsupport::IsMounted("/volume1/docs"));
    got = WithoutSideFiles(RelativeTree("/volume1/docs"));
    got.erase(".");
    EXPECT_EQ(testsupport::TreeDiff(want, got), "") << "the decrypted data is back";
    EXPECT_FALSE(Exists("/volume1/@docs@"));
    EXPECT_FALSE(Exists("/usr/drav/etc/.encrypt/docs"));
    EXPECT_EQ(ListTree("/volume1/@tmp"), std::vector<std::string>{});
    rec = ShareNamed("docs");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->status & 0xF, 0u);
    EXPECT_EQ(Section("docs").find("encryption"), std::string::npos);
    EXPECT_EQ(PluginEnv("--post").at("ORIGIN_SHARE_STATUS"), "decrypt");
}

// A decryption whose finish fails after the keys were given up keeps the
// decrypted copy in "@tmp" and says where (a mount in the lower directory
// keeps the share path from being cleared for it).
TEST_F(ShareSetEncryption, ADecryptionWhoseFinishFailsKeepsTheStagedCopy) {
    KeyFileAndDocs();
    ASSERT_EQ(Set("docs", {"docs", "/volume1/docs", DRAV_SHARE_ENCRYPTED}), 0);
    testsupport::Mounts inLower;
    inLower.Tmpfs("inlower", "/volume1/@docs@/mnt", 1);
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(Set("docs", {"docs", "/volume1/docs"}), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_MOVE_RENAME);
    Tree staged = WithoutSideFiles(RelativeTree("/volume1/@tmp/docs"));
    Tree want = before_;
    want.erase(".");
    staged.erase(".");
    staged.erase("mnt");  // the mount point as the decrypted view showed it
    EXPECT_EQ(testsupport::TreeDiff(want, staged), "");
    EXPECT_TRUE(log.Has(".*:[0-9]+ The decrypted data of share docs stays at /volume1/@tmp/docs"));
    for (const char *m : {"/volume1/docs/mnt", "/volume1/@docs@/mnt"})
        if (testsupport::IsMounted(m)) (void)umount2(m, MNT_DETACH);
}

// A child moving a share to the other volume is killed at random moments: the
// tree is whole at its old or its new path each time.
TEST_F(ShareSet, AMoveKilledAtAnyMomentLeavesTheTreeWhole) {
    // The second that the file services are given to read the shut share
    // lasts 10 ms, so the kills fall on the move, not on that wait.
    testsupport::MachineFixture machine;
    const std::string conf = ReadFile(kSmbConf);
    // Each run makes the share on the planted tree anew, then moves it.
    testsupport::KillMoveAtRandom("/volume1/tree", "/volume2/tree", "/volume2/@tmp/unrelated",
                                  [conf] {
                                      WriteFile(kSmbConf, conf);
                                      (void)unlink(kCache);
                                      if (Set(nullptr, {"tree", "/volume1/tree"}) != 0) return 1;
                                      return Set("tree", {"tree", "/volume2/tree"}) == 0 ? 0 : 2;
                                  });
}

// A creation killed at random moments over its whole span leaves one state:
// the share in smb.conf and in the cache as a later reader finds it, or in
// neither. Each round starts from a cache built in the second smb.conf was
// written, as on a busy appliance.
TEST_F(ShareSet, ACreationKilledAtAnyMomentLeavesSmbConfAndTheCacheAgreeing) {
    const std::string conf = ReadFile(kSmbConf);
    std::mt19937 rng(6602);
    testsupport::KillAtRandomMoments(
        {{.rounds = 60, .fromWholeRun = true}}, rng,
        {.prepare =
             [&] {
                 WriteFile(kSmbConf, conf);
                 std::filesystem::remove_all("/volume1/fresh");
                 ASSERT_EQ(DRAVShareDBRebuild(), 0);
             },
         .start =
             [] {
                 return testsupport::StartChild([] {
                     return Set(nullptr, {"fresh", "/volume1/fresh"}) == 0 ? 0 : 1;
                 });
             },
         .afterKill =
             [&](const testsupport::KilledRound &) {
                 const bool inConf = !Section("fresh").empty();
                 const bool inCache = ShareNamed("fresh") != nullptr;
                 EXPECT_EQ(inConf, inCache) << "smb.conf and the cache disagree";
                 return !::testing::Test::HasFailure();
             }});
}

}  // namespace

namespace {

TEST(ShareStatus, WordsAndPredicates) {
    struct Row {
        unsigned status;
        const char *word;
        int plain, locked;
    } rows[] = {
        {0, "normal", 1, 0},    {0x40, "normal", 1, 0}, {0x8, "other", 0, 0},
        {0x1, "other", 0, 0},   {0x4, "other", 0, 0},   {0x2, "decrypt", 0, 0},
        {0x6, "decrypt", 0, 0}, {0x3, "encrypt", 0, 1}, {0xB, "encrypt", 0, 0},
        {0x7, "encrypt", 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        char buf[64] = "junk";
        EXPECT_EQ(ShareStatusWordGet(row.status, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, row.word);
        EXPECT_EQ(ShareStatusIsPlain(row.status), row.plain);
        EXPECT_EQ(ShareStatusIsLocked(row.status), row.locked);
    }
    char small[4];
    EXPECT_EQ(ShareStatusWordGet(0, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "nor");
    EXPECT_EQ(ShareStatusWordGet(0, nullptr, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

// The write-bio switch of a RAID 5 or 6 array under a share's volume is turned
// off without a shell; other levels and models with USB volumes are left alone.
TEST(ShareWriteBio, OnlyRaid5And6ArraysAreSwitchedOff) {
    struct Row {
        int level;
        bool usbVolumes = false, file = false;
        int result = 0;
        const char *after = nullptr;  // the switch's content then
    } rows[] = {
        {.level = 5, .file = true, .after = "0\n"},
        {.level = 6, .file = true, .after = "0\n"},
        {.level = 1, .file = true, .after = "1\n"},
        {.level = 5, .usbVolumes = true, .file = true, .after = "1\n"},
        {.level = 5, .result = -1},
    };
    testsupport::WriteSpaceMap("<spaces>" + testsupport::VolumeOnMd(4, 3) + "</spaces>");
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.level) + (row.usbVolumes ? " usb" : ""));
        testsupport::MdArray md = testsupport::Mirror(4, {"sda3", "sdb3", "sdc3"});
        md.kernelLevel = row.level;
        testsupport::WriteMdArray(md);
        const std::string sw = "/sys/block/md4/md/writebio";
        if (row.file)
            WriteFile(sw, "1\n");
        else
            (void)unlink(sw.c_str());
        testsupport::Appliance().Defaults({{"support_usb_volume", row.usbVolumes ? "yes" : "no"}});
        qlibc::info::ResetCaches();
        testsupport::LogCapture log;
        EXPECT_EQ(ShareCheckAndSetWriteBio("/volume3/share"), row.result);
        if (row.after != nullptr) {
            EXPECT_EQ(ReadFile(sw), row.after);
        }
        if (row.result != 0) {
            EXPECT_TRUE(log.Has(".*:[0-9]+ Failed to modify \\[" + sw + "\\]"));
        }
    }
    testsupport::LogCapture log;
    EXPECT_EQ(ShareCheckAndSetWriteBio("/tmp/share"), -1);
    EXPECT_TRUE(log.Has(".*:[0-9]+ can't get volume path of share:\\[/tmp/share\\] "));
}

}  // namespace
