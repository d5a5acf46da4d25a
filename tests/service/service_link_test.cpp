// Service links under "/var/services": the setting of a service read from its
// link, links set and removed (a link directory that is not one, dangling links,
// targets that do not fit the record), the users' home paths and whether homes
// are on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <sys/time.h>

#include "core/cxx/owners.h"
#include "drav_service.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::LinkOf;
using testsupport::MakeDirs;
using testsupport::PlantLink;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Samba's share definitions. The tests write this file themselves because the expected share names
// and the homes check depend on which sections it holds.
constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";

// Ids 1 and 11 are answered in the next test, so 0 and 12 are the nearest values on either side of
// the range, and -1 covers a negative id.
TEST(ServiceSetting, IdsOutsideTheTableAreRefused) {
    DRAV_SERVICE_INFO serv = {};
    for (int id : {0, 12, -1}) {
        // The error is cleared before each call so that a code left by the previous id cannot
        // satisfy the check below.
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVServiceSettingGet(id, &serv)) << id;
        EXPECT_EQ(0x0D00, QLIBCErrGet()) << id;
    }
    EXPECT_EQ(-1, DRAVServiceSettingGet(1, nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// Each row plants a link, or none, and compares the whole answer. Return 1 means the link leads to
// something that exists, 0 means there is no link or it dangles. The directories are made first
// because the rows with rc 1 need their targets to exist; "/volume1/photo" is left out on purpose
// for the dangling row.
TEST(ServiceSetting, PlaceFromTheLink) {
    Appliance().Defaults({{"supportmysql", "yes"}});
    MakeDirs("/volume1/@database/mysql");
    MakeDirs("/volume1/@download");
    MakeDirs("/volume1/Web");
    MakeDirs("/volumeUSB1/usbshare/music");
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n[Web]\n\tpath=/volume1/Web\n");
    // "/volume1/" is 9 characters, so 9 + 42 = 51, the longest target that is still read back; one
    // more is refused in LinksThatCannotBeRead. The row for id 11 uses it and still expects
    // "@database/pgsql", so that share path does not come from the link's text.
    const std::string long51 = "/volume1/" + std::string(42, 'x');  // 51 bytes
    MakeDirs(long51);
    // The defaults describe a service without a working link, so a row names just what differs.
    // Designated initializers have to follow the order in which the members are declared.
    const struct Case {
        int id;
        const char *target = nullptr;  // nullptr: no link
        int rc = 0, linked = 0, external = 0, supported = 0;
        const char *volume, *sharePath;
    } cases[] = {
        {.id = 7,
         .target = "/volume1/@database/mysql",
         .rc = 1,
         .linked = 1,
         .supported = 1,
         .volume = "/volume1",
         .sharePath = "@database/mysql"},
        {.id = 4,
         .target = "/volume1/@download",
         .rc = 1,
         .linked = 1,
         .volume = "/volume1",
         .sharePath = "@download"},
        {.id = 1,
         .target = "/volume1/Web",
         .rc = 1,
         .linked = 1,
         .volume = "/volume1",
         .sharePath = "Web"},  // the share's stored name
        {.id = 2,
         .target = "/volume1/photo",
         .volume = "/volume1",
         .sharePath = "photo"},  // dangling
        {.id = 6,
         .target = "/volumeUSB1/usbshare/music",
         .rc = 1,
         .linked = 1,
         .external = 1,
         .volume = "/volumeUSB1/usbshare",
         .sharePath = "music"},
        {.id = 11,
         .target = long51.c_str(),
         .rc = 1,
         .linked = 1,
         .supported = 1,
         .volume = "/volume1",
         .sharePath = "@database/pgsql"},
        {.id = 8, .supported = 1, .volume = "", .sharePath = "@spool"},
        {.id = 10, .supported = 1, .volume = "", .sharePath = "homes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        DRAV_SERVICE_INFO serv = {};
        // The first call is made for linkPath alone. That field is filled even while no link
        // exists, which is why the return value is ignored and the link can then be planted at the
        // path the service itself reports.
        if (c.target != nullptr) {
            DRAV_SERVICE_INFO row = {};
            (void)DRAVServiceSettingGet(c.id, &row);
            PlantLink(c.target, row.linkPath);
        }
        EXPECT_EQ(c.rc, DRAVServiceSettingGet(c.id, &serv));
        EXPECT_EQ(c.id, serv.id);
        EXPECT_EQ(c.linked, serv.linked);
        // The target is reported as it stands in the link, also for the dangling id 2: there
        // linked is 0, yet linkTarget, volumePath and sharePath are all filled.
        EXPECT_STREQ(c.target != nullptr ? c.target : "", serv.linkTarget);
        EXPECT_STREQ(c.volume, serv.volumePath);
        EXPECT_STREQ(c.sharePath, serv.sharePath);
        EXPECT_EQ(c.external, serv.external);
        EXPECT_EQ(c.supported, serv.supported);
    }
    // The links planted in the loop are still in place, so ids 7 and 4 answer 1 here and id 8,
    // which got no link, answers 0. These checks cover the fields that do not depend on the link.
    DRAV_SERVICE_INFO serv = {};
    ASSERT_EQ(1, DRAVServiceSettingGet(7, &serv));
    EXPECT_STREQ("mysql", serv.name);
    EXPECT_STREQ("/var/services/mysql", serv.linkPath);
    EXPECT_STREQ("runmysql", serv.enableKey);
    EXPECT_EQ(2, serv.shareType);
    EXPECT_EQ(1, serv.flag);
    EXPECT_EQ(1, serv.volumeKindMask);
    EXPECT_EQ(0, serv.excludedFileSystems);
    ASSERT_EQ(0, DRAVServiceSettingGet(8, &serv));
    EXPECT_STREQ("/var/services/printer", serv.linkPath);
    EXPECT_STREQ("", serv.enableKey);
    EXPECT_EQ(0, serv.flag);
    ASSERT_EQ(1, DRAVServiceSettingGet(4, &serv));
    // 13 is 8 + 4 + 1. Under the USB key below, the same row is left with 4 alone.
    EXPECT_EQ(13, serv.volumeKindMask);

    // Models with services on USB volumes only: every row.
    Appliance().Defaults({{"support_usb_volume", "yes"}});
    // Id 4 has a link and id 10 has none, so the answers are 1 and 0. ASSERT_LE accepts both,
    // since the masks are what is checked.
    for (int id : {4, 10}) {
        ASSERT_LE(0, DRAVServiceSettingGet(id, &serv));
        EXPECT_EQ(4, serv.volumeKindMask) << id;
        EXPECT_EQ(503, serv.excludedFileSystems) << id;
    }
}

// The USB-only masks belong to the answer of the model's key, not to the
// table: once the key is off, the rows are as the table has them again.
TEST(ServiceSetting, UsbOnlyMasksFollowTheKey) {
    // The order matters: the key is on for the first read and off for the second. If the first
    // read wrote its masks into the shared table, id 4 would still show 4 instead of 13
    // afterwards, and id 10 would show 4 instead of 1.
    DRAV_SERVICE_INFO serv = {};
    Appliance().Defaults({{"support_usb_volume", "yes"}});
    ASSERT_LE(0, DRAVServiceSettingGet(4, &serv));
    EXPECT_EQ(4, serv.volumeKindMask);
    Appliance().Defaults({{"support_usb_volume", "no"}});
    for (int id : {4, 10}) {
        ASSERT_LE(0, DRAVServiceSettingGet(id, &serv)) << id;
        EXPECT_EQ(id == 4 ? 13 : 1, serv.volumeKindMask) << id;
        EXPECT_EQ(0, serv.excludedFileSystems) << id;
    }
}

// A missing link is a normal answer of 0, as the rows for ids 8 and 10 show. These cases are
// errors instead, and the error code tells them apart: 0xE200 for something that is no link,
// 0x0100 for a target that is too long, 0x8000 for another read failure.
TEST(ServiceSetting, LinksThatCannotBeRead) {
    DRAV_SERVICE_INFO serv = {};
    // A directory where the link belongs.
    MakeDirs("/var/services/web");
    EXPECT_EQ(-1, DRAVServiceSettingGet(1, &serv));
    EXPECT_EQ(0xE200, QLIBCErrGet());
    // A target of 52 bytes does not fit the record: refused, never cut.
    const std::string long52 = "/volume1/" + std::string(43, 'x');
    // The directory is made so that the target exists. The refusal below can then come from the
    // length, 9 + 43 = 52, and not from a dangling link.
    MakeDirs(long52);
    PlantLink(long52, "/var/services/photo");
    EXPECT_EQ(-1, DRAVServiceSettingGet(2, &serv));
    EXPECT_EQ(0x0100, QLIBCErrGet());
    // The output buffers are left uninitialized. The empty string expected in value after the
    // failure therefore has to be written by the call itself, and callers may read value even when
    // they get -1.
    char value[16], vol[16];
    EXPECT_EQ(-1, DRAVServiceVolumeGetByLink("/var/services/photo", value, 16, vol, 16));
    EXPECT_EQ(0x0100, QLIBCErrGet());
    EXPECT_STREQ("", value);
    // Bad parameters.
    for (auto *call :
         {+[](char *v, char *p) { return DRAVServiceVolumeGetByLink("", v, 16, p, 16); },
          +[](char *v, char *p) { return DRAVServiceVolumeGetByLink(nullptr, v, 16, p, 16); },
          +[](char *v, char *p) { return DRAVServiceVolumeGetByLink("/x", v, 0, p, 16); },
          +[](char *, char *p) { return DRAVServiceVolumeGetByLink("/x", nullptr, 16, p, 16); }}) {
        // The unary + turns each captureless lambda into a plain function pointer, which gives the
        // list a single element type. The four calls pass an empty link path, a null one, a zero
        // buffer size and a null buffer.
        QLIBCErrSet(0);
        EXPECT_EQ(-1, call(value, vol));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    // A link that cannot be read for another reason: a component is no directory.
    WriteFile("/tmp/plain", "x");
    // The capture has to exist before the call whose message it is to hold.
    testsupport::LogCapture log;
    // "/tmp/plain" is a regular file, so looking up a name beneath it fails with ENOTDIR. That
    // differs from a missing link, which would be no error, and the log line shows the link value
    // as still empty.
    EXPECT_EQ(-1, DRAVServiceVolumeGetByLink("/tmp/plain/link", value, 16, vol, 16));
    EXPECT_EQ(0x8000, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*szLinkPath = /tmp/plain/link ,link value =  , errno=.*"));
}

// Follows one link directory through creation, replacement, refused targets and removal. The steps
// build on each other: the removals near the end expect the links that the earlier sets left
// behind.
TEST(ServiceLink, SetReplacesAndRemoves) {
    MakeDirs("/volume1/web");
    MakeDirs("/volume2/web");
    // No link directory yet: made 0755.
    (void)rmdir("/var/services");
    ASSERT_EQ(0, DRAVServiceLinkSet(1, "/volume1/web"));
    struct stat st = {};
    // lstat does not follow links, so the check proves that the path itself is a directory and not
    // a link to one.
    ASSERT_EQ(0, lstat("/var/services", &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ("/volume1/web", LinkOf("/var/services/web"));
    // Replaced; a dangling target is allowed.
    ASSERT_EQ(0, DRAVServiceLinkSet(1, "/volume2/web"));
    EXPECT_EQ("/volume2/web", LinkOf("/var/services/web"));
    // "/volume3" is never made here, so this link dangles from the start. It also shows that the
    // target is stored as given, without a check that it exists.
    ASSERT_EQ(0, DRAVServiceLinkSet(4, "/volume3/@download"));
    EXPECT_EQ("/volume3/@download", LinkOf("/var/services/download"));

    // Targets: 51 bytes fit, 52 do not; empty and NULL are refused.
    const std::string long51 = "/volume1/" + std::string(42, 'y');
    EXPECT_EQ(0, DRAVServiceLinkSet(2, long51.c_str()));
    EXPECT_EQ(long51, LinkOf("/var/services/photo"));
    // The null pointer needs its cast so that all elements of the list have the type const char *.
    // A target that is too long counts as a bad parameter here, 0x0D00, while reading such a link
    // gives 0x0100.
    for (const char *target :
         {(const char *)nullptr, "", "/volume1/yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVServiceLinkSet(2, target));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    // The refused calls leave the earlier link untouched, so the target has to be checked before
    // the old link is removed.
    EXPECT_EQ(long51, LinkOf("/var/services/photo"));
    EXPECT_EQ(-1, DRAVServiceLinkSet(12, "/volume1/web"));

    // Removal: a link to a directory leaves the directory, a missing link is success.
    EXPECT_EQ(0, DRAVServiceLinkRemove(1));
    EXPECT_FALSE(Exists("/var/services/web"));
    EXPECT_TRUE(Exists("/volume2/web"));
    // Removing the same link a second time succeeds, so a caller need not check first whether it
    // is there.
    EXPECT_EQ(0, DRAVServiceLinkRemove(1));
    EXPECT_EQ(0, DRAVServiceLinkRemove(4));  // dangling
    EXPECT_EQ("(none)", LinkOf("/var/services/download"));
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVServiceLinkRemove(0));
    // 0x0D00 appears in the log as "D00", without the leading zero. The source line is matched as
    // digits, so it may move, but the file name and the message are fixed by this check.
    EXPECT_TRUE(
        log.Has("service_link_remove.cpp\\(\\d+\\)\\[D00\\] Failed to get service info : id = 0"));

    // A link too long for the record is still replaced and removed.
    const std::string long60 = "/volume1/" + std::string(51, 'z');
    PlantLink(long60, "/var/services/photo");
    EXPECT_EQ(0, DRAVServiceLinkSet(2, "/volume1/web"));
    EXPECT_EQ("/volume1/web", LinkOf("/var/services/photo"));
    // Planted again because the set above has already replaced the long link with a short one.
    PlantLink(long60, "/var/services/photo");
    EXPECT_EQ(0, DRAVServiceLinkRemove(2));
    EXPECT_EQ("(none)", LinkOf("/var/services/photo"));
}

// Both halves put something else at "/var/services" and expect the set to replace it with a real
// directory and still succeed.
TEST(ServiceLink, LinkDirectoryThatIsNoDirectory) {
    MakeDirs("/volume1/web");
    // A plain file.
    (void)rmdir("/var/services");
    WriteFile("/var/services", "stray");
    ASSERT_EQ(0, DRAVServiceLinkSet(1, "/volume1/web"));
    EXPECT_EQ("/volume1/web", LinkOf("/var/services/web"));
    // A link to a directory elsewhere: removed, not followed.
    ASSERT_EQ(0, unlink("/var/services/web"));
    ASSERT_EQ(0, rmdir("/var/services"));
    MakeDirs("/tmp/elsewhere");
    ASSERT_EQ(0, symlink("/tmp/elsewhere", "/var/services"));
    ASSERT_EQ(0, DRAVServiceLinkSet(1, "/volume1/web"));
    struct stat st = {};
    ASSERT_EQ(0, lstat("/var/services", &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // If the stray link had been followed, the service link would have been made here, in a
    // directory that does not belong to the services.
    EXPECT_FALSE(Exists("/tmp/elsewhere/web"));
    EXPECT_EQ("/volume1/web", LinkOf("/var/services/web"));
}

// One path with its expected answer. A row that gives just the path expects answer 0 and no result
// block; a row with a user but no rc expects answer 0 together with a filled block.
struct HomeCase {
    const char *path;
    int rc = 0;
    const char *user = nullptr, *home = nullptr;  // nullptr: no result block
    int kind = 0;
};

// Runs one path and checks the answer and the block separately, because answer 0 can come with or
// without a block. A missing block is reported as a failure and not dereferenced, and the free at
// the end runs on each path, also with a null pointer.
void ExpectHome(const HomeCase &c, int checkService, int checkUser) {
    SCOPED_TRACE(c.path);
    DRAV_SERVICE_HOME_CHECK_RESULT *pResult = nullptr;
    EXPECT_EQ(c.rc, DRAVServiceHomePathCheck(c.path, checkService, checkUser, &pResult));
    if (c.user == nullptr) {
        EXPECT_EQ(nullptr, pResult);
    } else if (pResult != nullptr) {
        EXPECT_STREQ(c.user, pResult->userName);
        EXPECT_STREQ(c.home, pResult->homePath);
        EXPECT_EQ(c.kind, pResult->userKind);
        EXPECT_EQ(checkService, pResult->checkService);
        EXPECT_EQ(checkUser, pResult->checkUser);
        // The block is the struct followed by both strings and their terminators. For "alice" and
        // "/var/services/homes/alice" that is 5 + 25 + 2 = 32 bytes beyond the struct.
        EXPECT_EQ(static_cast<int>(sizeof(*pResult) + strlen(c.user) + strlen(c.home) + 2),
                  pResult->totalSize);
        // The user name starts directly behind the struct, so the pointer leads into the block
        // itself. A plain copy of the struct would still point into the old block and must not
        // outlive it.
        EXPECT_EQ(reinterpret_cast<char *>(pResult + 1), pResult->userName);
    } else {
        ADD_FAILURE() << "no result";
    }
    DRAVServiceHomeCheckResultFree(pResult);
}

// With both checks off the answer rests on the path alone, and no accounts or share settings are
// prepared. The home is rebuilt under "/var/services/homes" whatever volume the path names.
TEST(ServiceHome, PathsWithoutChecks) {
    // For "@DH-CORP/17/alice-1105" the user is "CORP\alice" with kind 2; for
    // "@LH-example/3/bob-20" it is "bob@example" with kind 8. The name ends at the last hyphen, so
    // "a-b-1105" gives "a-b". The shapes that do not fit lack a numeric directory, a numeric
    // suffix, a name, a domain or a whole component.
    const HomeCase cases[] = {
        {.path = "/volume1/homes/@DH-CORP/17/alice-1105/docs",
         .rc = 1,
         .user = "CORP\\alice",
         .home = "/var/services/homes/@DH-CORP/17/alice-1105",
         .kind = 2},
        {.path = "/volume1/homes/@LH-example/3/bob-20/x",
         .rc = 1,
         .user = "bob@example",
         .home = "/var/services/homes/@LH-example/3/bob-20",
         .kind = 8},
        {.path = "/volume1/homes/@DH-CORP/17/a-b-1105",
         .rc = 1,
         .user = "CORP\\a-b",
         .home = "/var/services/homes/@DH-CORP/17/a-b-1105",
         .kind = 2},
        {.path = "/volume1/homes/alice/photo",
         .rc = 1,
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        {.path = "//volume1//homes//alice",
         .rc = 1,
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        {.path = "/volumeUSB1/usbshare/homes/carol",
         .rc = 1,
         .user = "carol",
         .home = "/var/services/homes/carol",
         .kind = 1},
        {.path = "/var/services/homes/alice/music",
         .rc = 1,
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        {.path = "/volume1/homesick/alice",
         .rc = 1,
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        // Outside the homes area: a result, answer 0.
        {.path = "/volume1/public/alice",
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        {.path = "/var/services/web/x", .user = "x", .home = "/var/services/homes/x", .kind = 1},
        // Shapes that do not fit.
        {.path = "/volume1/homes/@DH-CORP/x17/alice-1105"},
        {.path = "/volume1/homes/@DH-CORP/17/alice-11x5"},
        {.path = "/volume1/homes/@DH-CORP/17/alice"},
        {.path = "/volume1/homes/@DH-CORP/17/-1105"},
        {.path = "/volume1/homes/@DH-CORP/17/alice-"},
        {.path = "/volume1/homes/@DH-/17/alice-1105"},
        {.path = "/volume1/homes/@LH-example/3"},
        {.path = "/volume1/homes"},
        {.path = "/volumeUSB1/usbshare/homes"},
        {.path = "/volume1"},
        {.path = "/"},
    };
    for (const HomeCase &c : cases) ExpectHome(c, 0, 0);

    DRAV_SERVICE_HOME_CHECK_RESULT *pResult = nullptr;
    // Null and a path that does not start with a slash are errors, -1, unlike a well-formed path
    // that lies in no home, which gets 0.
    for (const char *bad : {(const char *)nullptr, "volume1/homes/alice"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVServiceHomePathCheck(bad, 0, 0, &pResult));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    EXPECT_EQ(-1, DRAVServiceHomePathCheck("/volume1/homes/alice", 0, 0, nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    testsupport::LogCapture log;
    // 15 + 4090 = 4105 characters. Two messages are expected, one about the length and one naming
    // the path that could not be split. The patterns must match the logged text letter for letter,
    // "larget" included.
    const std::string tooLong = "/volume1/homes/" + std::string(4090, 'a');
    EXPECT_EQ(-1, DRAVServiceHomePathCheck(tooLong.c_str(), 0, 0, &pResult));
    EXPECT_TRUE(log.Has(".*Input length larget than DRAV_MAXPATH!.*"));
    EXPECT_TRUE(log.Has(".*Fail to tokenize /volume1/homes/a+! \\[0x0100 .*"));
    EXPECT_EQ(nullptr, pResult);
}

// Switches homes on for kinds 1 and 2. The key for kind 8, "enableluserhome", is left unset, which
// the LDAP row of the next test relies on. The homes entry has to be a link, because a plain
// directory there counts as homes being off.
void HomesOn() {
    Appliance().Info({{"userHomeEnable", "yes"}, {"enableduserhome", "yes"}});
    MakeDirs("/volume1/homes");
    (void)unlink("/var/services/homes");
    PlantLink("/volume1/homes", "/var/services/homes");
}

TEST(ServiceHome, ChecksOfServiceAndUser) {
    HomesOn();
    testsupport::ShareAccounts();
    // alice's home matches the path that is checked, bob's lies elsewhere, and "nobody" has no
    // entry at all. The user rows below depend on these three situations.
    WriteFile(
        "/etc/passwd",
        "root:x:0:0::/root:/bin/sh\nalice:x:1026:100::/var/services/homes/alice:/bin/sh\n"
        "bob:x:1027:100::/home/bob:/bin/sh\nold:x:1028:100::/var/services/homes/old:/bin/sh\n");
    // The eighth field is the expiry day counted from 1 January 1970. For old it is 1, long past;
    // for alice it is empty, so her account does not expire.
    WriteFile("/etc/shadow",
              "root:!:1:0:99999:7:::0\nalice:!:1:0:99999:7:::\nold:!:1:0:99999:7::1:\n", 0600);
    // The homes share is placed on "/volume1". That is why "/volume2/homes/alice" gets answer 0
    // below although its shape is right.
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n[homes]\n\tpath=/volume1/homes\n");
    const HomeCase service[] = {
        {.path = "/volume1/homes/alice/x",
         .rc = 1,
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        {.path = "/volume2/homes/alice",
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        // LDAP homes are not switched on.
        {.path = "/volume1/homes/@LH-example/3/bob-20/x",
         .user = "bob@example",
         .home = "/var/services/homes/@LH-example/3/bob-20",
         .kind = 8},
    };
    for (const HomeCase &c : service) ExpectHome(c, 1, 0);
    // These rows add the account check. The path of bob passes the service check's conditions just
    // as that of alice does, so his answer of 0 comes from his passwd home, "/home/bob".
    const HomeCase user[] = {
        {.path = "/volume1/homes/alice/x",
         .rc = 1,
         .user = "alice",
         .home = "/var/services/homes/alice",
         .kind = 1},
        {.path = "/volume1/homes/bob/x",
         .user = "bob",
         .home = "/var/services/homes/bob",
         .kind = 1},  // another home
        {.path = "/volume1/homes/nobody/x",
         .user = "nobody",
         .home = "/var/services/homes/nobody",
         .kind = 1},
    };
    for (const HomeCase &c : user) ExpectHome(c, 1, 1);

    // An expired account is told but keeps the answer.
    DRAV_SERVICE_HOME_CHECK_RESULT *pResult = nullptr;
    // Expiry is reported in the block and does not change the return value, so a caller that must
    // turn expired accounts away has to look at the expired field as well.
    EXPECT_EQ(1, DRAVServiceHomePathCheck("/volume1/homes/old", 1, 1, &pResult));
    ASSERT_NE(nullptr, pResult);
    EXPECT_EQ(1, pResult->expired);
    EXPECT_EQ(1, pResult->homesEnabled);
    // The block is reused and grown.
    EXPECT_EQ(1, DRAVServiceHomePathCheck("/volume1/homes/@DH-CORP/17/alice-1105", 1, 0, &pResult));
    ASSERT_NE(nullptr, pResult);
    EXPECT_STREQ("CORP\\alice", pResult->userName);
    EXPECT_EQ(0, pResult->expired);
    DRAVServiceHomeCheckResultFree(pResult);
    DRAVServiceHomeCheckResultFree(nullptr);

    // Without the homes share the path lies in no home.
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n");
    // The entries are access and modification time. Two writes in quick succession could carry the
    // same time stamp, so the file is given one that surely differs from that of the first write.
    const struct timeval past[2] = {{1000000, 0}, {1000000, 0}};  // the cache sees the change
    ASSERT_EQ(0, utimes(kSmbConf, past));
    // The keys and the link from HomesOn are still in place, so the missing share section alone
    // turns the answer from 1 to 0. The block is still returned.
    ExpectHome({.path = "/volume1/homes/alice/x",
                .user = "alice",
                .home = "/var/services/homes/alice",
                .kind = 1},
               1, 0);
}

TEST(ServiceHome, WhetherHomesAreOn) {
    // For homes to be on, "userHomeEnable" must be yes in any letter case and the homes entry must
    // be a link to a target other than "/volume1/@fake_home_link". Each row with on left at 0
    // breaks one such condition or asks for a kind or uid that is not served.
    struct Case {
        const char *enable, *domain, *target = nullptr;  // target nullptr: a directory, no link
        // Kind 1 needs the first key alone, kind 2 needs the domain key as well. Kinds 8 and 4
        // stay off here even with both keys set.
        int kind;
        // A row without a uid asks for uid 0, which is on. For kind 1 the rows also expect 1024
        // and 1026 to be on, and 1, 1023 and 1025 to be off.
        int uid = 0;  // -1: none given
        int on = 0;
    } cases[] = {
        {.enable = "yes",
         .domain = "no",
         .target = "/volume1/homes",
         .kind = 1,
         .uid = -1,
         .on = 1},
        {.enable = "YES",
         .domain = "no",
         .target = "/volume1/homes",
         .kind = 1,
         .uid = 1026,
         .on = 1},
        {.enable = "yes", .domain = "no", .target = "/volume1/homes", .kind = 1, .uid = 1025},
        {.enable = "yes",
         .domain = "no",
         .target = "/volume1/homes",
         .kind = 1,
         .uid = 1024,
         .on = 1},
        {.enable = "yes", .domain = "no", .target = "/volume1/homes", .kind = 1, .uid = 1023},
        {.enable = "yes", .domain = "no", .target = "/volume1/homes", .kind = 1, .uid = 1},
        {.enable = "yes", .domain = "no", .target = "/volume1/homes", .kind = 1, .on = 1},
        {.enable = "no", .domain = "yes", .target = "/volume1/homes", .kind = 1, .uid = -1},
        {.enable = "yes",
         .domain = "no",
         .target = "/volume1/@fake_home_link",
         .kind = 1,
         .uid = -1},
        {.enable = "yes", .domain = "no", .kind = 1, .uid = -1},
        {.enable = "yes", .domain = "no", .target = "/volume1/homes", .kind = 2, .uid = -1},
        {.enable = "yes",
         .domain = "yes",
         .target = "/volume1/homes",
         .kind = 2,
         .uid = -1,
         .on = 1},
        {.enable = "yes", .domain = "yes", .target = "/volume1/homes", .kind = 8, .uid = -1},
        {.enable = "yes", .domain = "yes", .target = "/volume1/homes", .kind = 4, .uid = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.enable << " " << c.domain << " " << (c.target ? c.target : "(dir)") << " "
                     << c.kind << " " << c.uid);
        // Both keys are written for every row so that no value from the row before lingers.
        Appliance().Info({{"userHomeEnable", c.enable}, {"enableduserhome", c.domain}});
        MakeDirs("/var/services");
        (void)unlink("/var/services/homes");
        (void)rmdir("/var/services/homes");
        // The unlink and rmdir above clear whatever the previous row left, link or directory; one
        // of them fails each time and is ignored. Without both, symlink would fail on an existing
        // name.
        if (c.target != nullptr)
            ASSERT_EQ(0, symlink(c.target, "/var/services/homes"));
        else
            MakeDirs("/var/services/homes");
        // A uid of -1 becomes a null pointer, the way a caller asks about homes in general and not
        // about one user.
        EXPECT_EQ(c.on, DRAVServiceUserHomeIsEnabled(c.kind, c.uid < 0 ? nullptr : &c.uid));
    }
    // The last row left the link to "/volume1/homes" in place. With its own key set, kind 8 is now
    // on, although the same kind was off in the loop with the domain key set.
    Appliance().Info({{"userHomeEnable", "yes"}, {"enableluserhome", "yes"}});
    EXPECT_EQ(1, DRAVServiceUserHomeIsEnabled(8, nullptr));
}

// Builds the result block directly from a hash with the entries "user name" and "home path". Both
// are required, so the first call, made before the home path is set, has to fail and leave the
// pointer null.
TEST(ServiceHome, ResultBlockFromTheHash) {
    qlibc::SzHashPtr conf(QLIBCSzHashAlloc(512));
    ASSERT_LE(0, QLIBCSzHashSetValue(qlibc::InOut(conf), "user name", "u"));
    DRAV_SERVICE_HOME_CHECK_RESULT *p = nullptr;
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVServiceHomeCheckResultAlloc(&p, conf.get()));  // no home path
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(-1, DRAVServiceHomeCheckResultAlloc(nullptr, conf.get()));
    EXPECT_EQ(-1, DRAVServiceHomeCheckResultAlloc(&p, nullptr));
    ASSERT_LE(0, QLIBCSzHashSetValue(qlibc::InOut(conf), "home path", "/h"));
    ASSERT_EQ(0, DRAVServiceHomeCheckResultAlloc(&p, conf.get()));
    ASSERT_NE(nullptr, p);
    // "u" and "/h" take 1 + 2 bytes and their terminators 2 more, which makes the 5.
    EXPECT_EQ(static_cast<int>(sizeof(*p)) + 5, p->totalSize);
    // A marker in the old block. The next call reuses the block, and the 0 expected afterwards
    // proves that the fields are reset and not carried over.
    p->checkService = 7;
    const std::string longHome(300, 'h');
    ASSERT_LE(0, QLIBCSzHashSetValue(qlibc::InOut(conf), "home path", longHome.c_str()));
    // p still holds the first block and is passed in to be grown, so it must be null or a block
    // from an earlier call. Pointers taken from the old block should not be used after this.
    ASSERT_EQ(0, DRAVServiceHomeCheckResultAlloc(&p, conf.get()));
    EXPECT_EQ(0, p->checkService);
    EXPECT_STREQ("u", p->userName);
    EXPECT_EQ(longHome, p->homePath);
    // 1 + 300 + 2 = 303: the size is worked out anew from the current strings and not added to the
    // old one.
    EXPECT_EQ(static_cast<int>(sizeof(*p)) + 303, p->totalSize);
    DRAVServiceHomeCheckResultFree(p);
}

}  // namespace
