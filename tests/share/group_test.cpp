// Groups and valid-user lists: the group cache built from "/etc/group" with
// member lists cleaned against the user cache, the next-gid mark, the
// domain administrator groups in "[global]" and the cleaning of share user
// lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav_service.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/testparm.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Written by Global(), changed by the library and read back by ExpectGlobal() and testparm.
constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";

// Writes the whole set of account files anew, so a test can call it again with another mark. The
// mark goes into the first line of "/etc/group".
void Accounts(const std::string &mark = "70000") {
    testsupport::MakeDirs("/usr/drav/etc/private");
    WriteFile("/etc/passwd",
              "root:x:0:0::/root:/bin/sh\nAlice:x:1026:100::/home/Alice:/bin/sh\n"
              "bob:x:1027:100::/home/bob:/bin/sh\n");
    WriteFile("/etc/shadow", "root:!:1:0:99999:7:::0\nAlice:!:1:0:99999:7:::0\nbob:!:1:0:9:7:::0\n",
              0600);
    WriteFile("/etc/dravuser.conf", "");
    WriteFile("/etc/dravappprivilege.conf", "");
    WriteFile("/usr/drav/etc/private/smbpasswd", "");
    // The administrators line mixes three spellings of Alice with a user who is not in
    // "/etc/passwd". The group users has the largest gid, 65540, and the last line lacks the
    // fields of a group.
    WriteFile("/etc/group", "#$_@GID__INDEX@_$" + mark +
                                "$\n"
                                "administrators:x:101:Alice,ALICE,ghost,bob,alice\n"
                                "Empty:x:102:\n"
                                "users:x:65540:bob\n"
                                "two:colons\n");
    WriteFile("/etc/group_desc", "administrators:System default admin group\nEmpty:\n");
}

std::string NameRecord(DRAV_GROUP_DB *pDB, const char *upper) {
    void *pData = nullptr;
    int cbData = 0;
    std::string value;
    // The key is the upper-case name including its terminating zero, hence the + 1. A missing
    // record gives an empty string.
    if (QLIBCBdbGet(pDB->pName, upper, static_cast<int>(strlen(upper)) + 1, &pData, &cbData) == 0)
        value = static_cast<char *>(pData);
    QLIBCBdbFree(pData);
    return value;
}

int CurrentGid(DRAV_GROUP_DB *pDB) {
    void *pData = nullptr;
    int cbData = 0;
    int gid = -1;
    // "#CURRENT_GID" has 12 characters, so this key is stored without its terminating zero, unlike
    // the name keys. The value is a binary int; -1 means there is no record.
    if (QLIBCBdbGet(pDB->pGid, "#CURRENT_GID", 12, &pData, &cbData) == 0)
        gid = *static_cast<int *>(pData);
    QLIBCBdbFree(pData);
    return gid;
}

TEST(Group, CacheKeepsOnlyExistingMembersInTheirStoredSpelling) {
    testsupport::Appliance appliance;
    Accounts();
    DRAV_GROUP_DB *pDB = DRAVGroupDBOpenDefault();
    ASSERT_NE(nullptr, pDB);
    // Alice, ALICE and alice fold into the one spelling of "/etc/passwd", ghost is dropped, and
    // the order of first appearance stays.
    EXPECT_EQ("administrators:x:101:Alice,bob", NameRecord(pDB, "ADMINISTRATORS"));
    EXPECT_EQ("Empty:x:102:", NameRecord(pDB, "EMPTY"));
    EXPECT_EQ("", NameRecord(pDB, "TWO"));
    // The mark 70000 lies above the largest gid in use, 65540, and is taken as it is.
    EXPECT_EQ(70000, CurrentGid(pDB));
    char stored[64];
    // The name is passed in upper case with its length without the terminator, 14 here. The buffer
    // receives the stored spelling; a null buffer of size 0 just asks whether the group exists.
    EXPECT_EQ(1, DRAVGroupDBCheckExists(pDB, "ADMINISTRATORS", 14, stored, sizeof(stored)));
    EXPECT_STREQ("administrators", stored);
    EXPECT_EQ(1, DRAVGroupDBCheckExists(pDB, "USERS", 5, nullptr, 0));
    EXPECT_EQ(0, DRAVGroupDBCheckExists(pDB, "NONE", 4, stored, sizeof(stored)));
    EXPECT_EQ(0x1800, QLIBCErrGet());
    // The call gets the address of pDB and so may change the handle; the close below has to use
    // whatever pDB holds afterwards.
    EXPECT_EQ(0, DRAVGroupDBCheckAndRebuild(&pDB));
    DRAVGroupDBClose(pDB);

    // 100000 is not accepted as a mark and 65535 lies below a gid already in use, so both give way
    // to the largest gid.
    for (const char *mark : {"100000", "65535"}) {
        Accounts(mark);
        ASSERT_EQ(0, DRAVGroupDBRebuild());
        pDB = DRAVGroupDBOpenDefault();
        ASSERT_NE(nullptr, pDB);
        EXPECT_EQ(65540, CurrentGid(pDB)) << mark;  // the largest gid
        DRAVGroupDBClose(pDB);
    }
    unlink("/etc/group_desc");
    // The description file is required: without it the rebuild fails instead of leaving the
    // descriptions empty.
    EXPECT_EQ(-1, DRAVGroupDBRebuild());
}

// [global] of a domain member, and a share section that must stay as it is.
void Global(const std::string &security) {
    testsupport::MakeDirs("/usr/drav/etc/private");
    WriteFile(kSmbConf, "[global]\n\tsecurity=" + security +
                            "\n\tworkgroup=CORP\n\trealm=CORP.LOCAL\n\tserver string=NAS\n"
                            "[public]\n\tpath=/volume1/public\n");
}

// Each expected line is searched with its tab and line end, so a longer value cannot pass. With no
// administrators the "admin users=" line must still be there, with nothing after the sign.
void ExpectGlobal(const std::string &security, const std::string &adminUsers) {
    std::string conf = ReadFile(kSmbConf);
    EXPECT_NE(conf.find("\tadmin users=" + adminUsers + "\n"), std::string::npos) << conf;
    for (const std::string &line :
         {"\tsecurity=" + security + "\n", std::string("\tworkgroup=CORP\n"),
          std::string("\trealm=CORP.LOCAL\n"), std::string("\tserver string=NAS\n")})
        EXPECT_NE(conf.find(line), std::string::npos) << line;
    EXPECT_NE(conf.find("[public]\n\tpath=/volume1/public\n"), std::string::npos);
    EXPECT_EQ(0u, conf.find("[global]\n"));
}

TEST(Group, DomainAdministratorGroupsInGlobal) {
    testsupport::Appliance appliance;
    // The security value is compared with its case, so "ADS" gets no groups, just like "user".
    // Without winbind the names are built from the workgroup, Enterprise Admins first.
    struct {
        const char *security, *admins;
    } cases[] = {
        {"ads", "\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\""},
        {"domain", "\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\""},
        {"user", ""},
        {"ADS", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.security);
        Global(c.security);
        ASSERT_EQ(0, DRAVGroupAddDomainAdminGrp());
        ExpectGlobal(c.security, c.admins);
    }
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n");
    EXPECT_EQ(-1, DRAVGroupAddDomainAdminGrp());
    EXPECT_EQ("[global]\n\tworkgroup=CORP\n", ReadFile(kSmbConf));  // untouched on failure
}

TEST(Group, DomainAdministratorGroupsThroughWinbind) {
    testsupport::Appliance appliance;
    appliance.Info({{"runsamba", "yes"}});
    WriteFile("/var/run/winbindd.pid", "42\n");
    // Answers the domain's SID and then the names for the relative ids 512 and 519. The number
    // after each name in the reply must not reach the list. The Enterprise Admins lookup fails
    // until "/tmp/ea" exists.
    appliance.StandIn("/usr/drav/bin/wbinfo",
                      "case \"$1 $2\" in\n"
                      "'-D CORP.LOCAL') echo 'SID               : S-1-5-21-7';;\n"
                      "'-s S-1-5-21-7-512') echo 'CORP\\Domain Admins 2';;\n"
                      "'-s S-1-5-21-7-519') [ -f /tmp/ea ] && echo 'CORP\\Enterprise Admins 2' "
                      "|| exit 1;;\n"
                      "*) exit 1;;\nesac");
    Global("ads");
    ASSERT_EQ(0, DRAVGroupAddDomainAdminGrp());
    ExpectGlobal("ads", "\"@CORP\\Domain Admins\"");
    WriteFile("/tmp/ea", "");
    ASSERT_EQ(0, DRAVGroupAddDomainAdminGrp());
    // The second run works on a file that already has the line and must bring it up to date. The
    // order follows the lookups, Domain Admins first, the reverse of the built names.
    ExpectGlobal("ads", "\"@CORP\\Domain Admins\",\"@CORP\\Enterprise Admins\"");
}

// Samba's own reader (testparm) takes each group name whole, blank and all.
TEST(Group, SambaReadsEachAdministratorGroupWhole) {
    if (std::string why = testsupport::TestparmMissing(); !why.empty()) GTEST_SKIP() << why;
    testsupport::Appliance appliance;
    Global("ads");
    ASSERT_EQ(0, DRAVGroupAddDomainAdminGrp());
    testsupport::SambaList got = testsupport::TestparmList(kSmbConf, "global", "admin users");
    ASSERT_TRUE(got.ok) << got.why;
    // The expected entries have no quotes: they are there so that the blank inside a name does not
    // split it in two.
    EXPECT_EQ((std::vector<std::string>{"@CORP\\Enterprise Admins", "@CORP\\Domain Admins"}),
              got.entries)
        << got.printed;
}

TEST(Group, ValidUserLists) {
    testsupport::Appliance appliance;
    Accounts();
    Global("user");
    DRAV_USER_DB *pUsers = DRAVUserDBOpen();
    DRAV_GROUP_DB *pGroups = DRAVGroupDBOpenDefault();
    ASSERT_NE(nullptr, pUsers);
    ASSERT_NE(nullptr, pGroups);
    // Names come back in their stored spelling and once each, and empty or unknown entries vanish.
    // Blanks are not trimmed, so " bob" matches no user.
    struct {
        const char *list, *valid;
    } cases[] = {
        {"Alice,alice,ALICE", "Alice"},
        {"nobody,NoBody,bob", "bob"},
        {"Alice,,bob", "Alice,bob"},
        {" bob", ""},
        {"@Administrators,@ADMINISTRATORS,@nosuch", "@administrators"},
        {"CORP\\dave,bob", "bob"},  // not a domain member
        {"", ""},
    };
    // The same buffer and size go through all the calls below, which may replace them, and the
    // buffer is freed once at the end.
    char *out = nullptr;
    int cbOut = 0;
    for (const auto &c : cases) {
        ASSERT_EQ(0, DRAVUserGetValidUserList2(c.list, &out, &cbOut, pGroups, pUsers)) << c.list;
        EXPECT_STREQ(c.valid, out) << c.list;
    }
    // A member with Samba enabled: domain users pass as written, since no
    // fresh expiry record says the domain lists were checked.
    Global("ads");
    appliance.Info({{"runsamba", "yes"}});
    // Domain names are compared without regard to case, so the second spelling counts as a
    // duplicate and the first one stays.
    ASSERT_EQ(
        0, DRAVUserGetValidUserList2("CORP\\Dave,corp\\dave,bob", &out, &cbOut, pGroups, pUsers));
    EXPECT_STREQ("CORP\\Dave,bob", out);
    // This variant takes an array ended by a null pointer and accepts no groups: one "@" entry
    // fails the whole call, even next to a valid user.
    const char *names[] = {"bob", "@administrators", nullptr};
    EXPECT_EQ(-1, DRAVUserGetValidUserList(names, &out, &cbOut));
    EXPECT_EQ(0x4000, QLIBCErrGet());
    const char *users[] = {"BOB", "alice", nullptr};
    ASSERT_EQ(0, DRAVUserGetValidUserList(users, &out, &cbOut));
    EXPECT_STREQ("bob,Alice", out);
    free(out);
    DRAVGroupDBClose(pGroups);
    DRAVUserDBClose(pUsers);
}

}  // namespace
