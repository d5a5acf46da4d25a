// Users: the record, the user cache built from the sandbox's throw-away
// account files (rebuilt across processes when a source changes), the
// lookups by name and uid through the cache and through the C library for
// domain and directory users, the acting user and the expiry test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"

using testsupport::Exists;
using testsupport::Inode;
using testsupport::WriteFile;

namespace {

// Each odd row serves a test: bob and twin share a uid, "short" has too few fields, and erin has
// the largest uid. Alice's description is stored encoded: ";," stands for a colon and ";;" for a
// semicolon, so "Alice;,A;;B" reads back as "Alice:A;B".
const std::string kPasswd =
    "root:x:0:0:root:/root:/bin/sh\n"
    "Alice:x:1026:100:Alice;,A;;B:/var/services/homes/Alice:/sbin/nologin\n"
    "bob:x:1027:100::/home/bob:/bin/sh\n"
    "twin:x:1027:100::/home/twin:/bin/sh\n"
    "short:x:5\n"
    "#comment:x:1:1::/:/bin/sh\n"
    "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n"
    "erin@corp.local:x:300001:300000:Erin:/home/erin:/bin/sh\n";
// bob and erin have no line here on purpose. The eighth field is the expiry day, 20000 for Alice
// and 19500 for dave; twin leaves the minimum and maximum password age empty.
const std::string kShadow =
    "root:$1$r$:19000:0:99999:7:::0\n"
    "Alice:$1$a$hash:19000:0:99999:7::20000:0\n"
    "twin:!:19000:::7:::0\n"
    "CORP\\dave:$1$d$:19000:1:99999:7::19500:0\n";

// Writes the source files the cache is built from, but not the cache itself. An empty conf selects
// the default text, whose marker line carries the uid 1500.
void Accounts(const std::string &passwd = kPasswd, const std::string &conf = "") {
    testsupport::MakeDirs("/usr/drav/etc/private");
    WriteFile("/etc/passwd", passwd);
    WriteFile("/etc/shadow", kShadow, 0600);
    WriteFile("/etc/dravuser.conf",
              conf.empty() ? "Alice:7:quota=1:x\n#$_@UID__INDEX@_$1500$\n" : conf);
    WriteFile("/etc/dravappprivilege.conf", "Alice:b;,1:a\n");
    WriteFile("/usr/drav/etc/private/smbpasswd",
              "Alice:1026:0123456789ABCDEF0123456789ABCDEF:FEDCBA9876543210FEDCBA9876543210:[U]:"
              "LCT-0:\n");
}

// Sets both file times. Callers pass times in the future, so a change counts as newer even when
// everything happens within one second.
void Touch(const std::string &path, time_t when) {
    struct utimbuf t = {when, when};
    ASSERT_EQ(0, utime(path.c_str(), &t));
}

TEST(User, RecordLayoutAndRefill) {
    DRAVUSER *pUser = nullptr;
    ASSERT_EQ(0, DRAVUserAlloc(&pUser, "Alice", nullptr, 1, 2, nullptr, nullptr, nullptr, -1, 0,
                               nullptr));
    // The 6 extra bytes are "Alice" and its terminator; the null strings read back as "" without
    // adding to the size.
    EXPECT_EQ(static_cast<int>(sizeof(DRAVUSER)) + 6, pUser->cbAlloc);
    for (const char *s :
         {pUser->szPasswd, pUser->szDesc, pUser->szHome, pUser->szShell, pUser->szConfText})
        EXPECT_STREQ("", s);
    EXPECT_EQ(DRAV_USER_TYPE_LOCAL, pUser->type);
    // The name passed in lies inside the block that would be refilled, so it would be overwritten
    // while still needed. Such a call is refused.
    EXPECT_EQ(-1, DRAVUserAlloc(&pUser, pUser->szName, nullptr, 1, 2, nullptr, nullptr, nullptr, -1,
                                0, nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    DRAVUSER *before = pUser;
    // "Bo" and "h" need 3 + 2 = 5 bytes with their terminators, which fits into the 6 the block
    // has for text.
    ASSERT_EQ(0, DRAVUserAlloc(&pUser, "Bo", "h", 3, 4, nullptr, nullptr, nullptr, 5, 1, nullptr));
    EXPECT_EQ(before, pUser);  // the block was large enough
    EXPECT_STREQ("h", pUser->szPasswd);
    DRAVUserFree(pUser);
    // The type follows from the name alone: a backslash makes a domain user, an @ a directory
    // user, neither a local one. The backslash wins when both occur, as "D\a@r" shows.
    struct {
        const char *name;
        int type;
    } kinds[] = {{"a", 1}, {"D\\a", 2}, {"a@r", 8}, {"D\\a@r", 2}, {nullptr, 0}};
    for (const auto &k : kinds) EXPECT_EQ(k.type, UserTypeGet(k.name));
}

TEST(User, FirstOpenBuildsTheCacheAndFindsUsersInAnyCase) {
    testsupport::Appliance appliance;
    Accounts();
    // No cache exists yet, so opening it also builds it.
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    ASSERT_NE(nullptr, pDB);
    DRAVUserDBClose(pDB);
    for (const char *suffix : {".name", ".uid", ".misc", ".shadow", ".smb", ".appprivilege"}) {
        std::string path = std::string("/tmp/.db.user") + suffix + ".3810";
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st)) << path;
        // These two files hold password hashes, so they are readable by root alone, while the
        // others are open to readers.
        bool secret = strcmp(suffix, ".shadow") == 0 || strcmp(suffix, ".smb") == 0;
        EXPECT_EQ(secret ? 0600u : 0644u, st.st_mode & 07777) << path;
        EXPECT_EQ(0u, st.st_uid);
        // The build writes under names that carry its process id and then puts the files in place,
        // so none of those names may remain.
        EXPECT_FALSE(Exists(std::string("/tmp/.db.user.tmp.") + std::to_string(getpid()) + suffix +
                            ".3810"));
    }
    for (const char *name : {"Alice", "ALICE", "alice"}) {
        DRAVUSER *pUser = nullptr;
        ASSERT_EQ(0, DRAVUserGet(name, &pUser)) << name;
        EXPECT_STREQ("Alice", pUser->szName);
        EXPECT_STREQ("$1$a$hash", pUser->szPasswd);
        EXPECT_EQ(1026u, pUser->uid);
        EXPECT_STREQ("Alice:A;B", pUser->szDesc);  // decoded
        EXPECT_EQ(20000, pUser->expireDay);
        // Alice may change her password: her shadow line has both ages filled in, 0 and 99999.
        EXPECT_EQ(0, pUser->cantChangePasswd);
        EXPECT_EQ(7, pUser->confValue);
        // The line "Alice:7:quota=1:x" is split at its first two colons; later ones belong to the
        // text.
        EXPECT_STREQ("quota=1:x", pUser->szConfText);
        DRAVUserFree(pUser);
    }
    char stored[64];
    // Gives back the spelling from the account file, not the one asked for.
    ASSERT_EQ(0, USERGetRealUsername("aLiCe", stored, sizeof(stored)));
    EXPECT_STREQ("Alice", stored);
    EXPECT_EQ(-1, USERGetRealUsername("nobody", stored, sizeof(stored)));
    // A hash is 32 hex digits, so 33 bytes are needed with the terminator. The 32-byte buffer is
    // one short and the call is refused.
    char lm[33], nt[33], small[32];
    ASSERT_EQ(0, DRAVUserSmbHashGet("alice", lm, 33, nt, 33));
    EXPECT_STREQ("0123456789ABCDEF0123456789ABCDEF", lm);
    EXPECT_STREQ("FEDCBA9876543210FEDCBA9876543210", nt);
    EXPECT_EQ(-1, DRAVUserSmbHashGet("alice", small, 32, nt, 33));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

TEST(User, CacheEdgeCases) {
    testsupport::Appliance appliance;
    Accounts();
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    ASSERT_NE(nullptr, pDB);
    DRAVUSER *pUser = nullptr;
    // The keys are in upper case because this call looks up the name as stored in the index; the
    // lookups that accept any spelling are a layer above.
    struct {
        const char *upper;
        int rc, code;
    } reads[] = {
        {"SHORT", -1, 0x1D00},  // only two colons: skipped
        {"BOB", -1, 0x1D00},    // no shadow line
        {"#COMMENT", -1, 0x1D00},
    };
    for (const auto &r : reads) {
        EXPECT_EQ(r.rc, DRAVUserDBGet(pDB, r.upper, &pUser)) << r.upper;
        EXPECT_EQ(r.code, QLIBCErrGet()) << r.upper;
    }
    ASSERT_EQ(0, DRAVUserDBGet(pDB, "TWIN", &pUser));
    EXPECT_EQ(1, pUser->cantChangePasswd);  // empty minimum and maximum age
    EXPECT_EQ(0, pUser->confValue);         // no misc line
    EXPECT_STREQ("", pUser->szConfText);
    void *pValue = nullptr;
    int cbValue = 0;
    // The 12 is the length of the key without its terminator.
    ASSERT_EQ(0, QLIBCBdbGet(pDB->pUid, "#CURRENT_UID", 12, &pValue, &cbValue));
    // The marker's 1500 is taken as it stands although the account file has larger uids. The loop
    // below covers markers where the largest uid is used instead.
    EXPECT_EQ(1500, *static_cast<int *>(pValue));
    // The value is a block of its own that the caller frees, and the pointer is cleared before it
    // is used for the next read.
    QLIBCBdbFree(pValue);
    pValue = nullptr;
    DRAVUserDBClose(pDB);
    // pUser still holds twin's record and is passed in again for reuse, so one free at the end is
    // enough. The uid leads to bob even though the read by name above refuses him for want of a
    // shadow line.
    ASSERT_EQ(0, DRAVUserGetByUid(1027, &pUser));  // two users: the first stored
    EXPECT_STREQ("bob", pUser->szName);
    DRAVUserFree(pUser);

    // One round has a marker of 6000, the other no marker line at all; both end with the largest
    // uid, 300001.
    for (const char *mark : {"6000", "none"}) {
        std::string conf =
            std::string("Alice:7:x\n") +
            (strcmp(mark, "none") == 0 ? "" : "#$_@UID__INDEX@_$" + std::string(mark) + "$\n");
        Accounts(kPasswd, conf);
        // Rebuilt by an explicit call, so the round does not depend on the new sources having
        // later file times.
        ASSERT_EQ(0, DRAVUserDBRebuild());
        ASSERT_NE(nullptr, pDB = DRAVUserDBOpen());
        ASSERT_EQ(0, QLIBCBdbGet(pDB->pUid, "#CURRENT_UID", 12, &pValue, &cbValue));
        EXPECT_EQ(300001, *static_cast<int *>(pValue)) << mark;  // the largest uid
        QLIBCBdbFree(pValue);
        pValue = nullptr;
        DRAVUserDBClose(pDB);
    }

    Accounts("root:x:0:0::/:/bin/sh\nmallory:x:abc:100::/:/bin/sh\n");
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVUserDBRebuild());  // a uid of letters fails the whole build
    // The caller gets the general code 0x0900, while the log line names the failing step with its
    // own 0x4000.
    EXPECT_EQ(0x0900, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*UserDBPasswdBuild\\(\\) failed! draverr=0x4000"));
}

TEST(User, DirectoryUsersFromTheLdapList) {
    testsupport::Appliance appliance;
    // The directory list is read because this setting says the appliance is bound to a directory.
    appliance.Info({{"ldapbinded", "yes"}});
    Accounts();
    // The second line has no colon; it is passed over without failing the build.
    WriteFile("/usr/drav/etc/private/ldap_user", "frank@corp.local:x\nnocolon\n");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    ASSERT_NE(nullptr, pDB);
    DRAVUSER *pUser = nullptr;
    ASSERT_EQ(0, DRAVUserDBGet(pDB, "FRANK@CORP.LOCAL", &pUser));
    EXPECT_STREQ("frank@corp.local", pUser->szName);
    // The list gives names but no ids, so both ids are -1 in their unsigned 32-bit form.
    EXPECT_EQ(4294967295u, pUser->uid);
    EXPECT_EQ(4294967295u, pUser->gid);
    EXPECT_EQ(DRAV_USER_TYPE_LDAP, pUser->type);
    DRAVUserFree(pUser);
    DRAVUserDBClose(pDB);
}

TEST(User, AFailedDirectoryListIsLoggedAsAnEventAndTheBuildGoesOn) {
    testsupport::Appliance appliance;
    appliance.Info({{"ldapbinded", "yes"}});
    appliance.StandIn("/usr/drav/bin/dravlogset1");
    Accounts();  // no ldap_user list
    testsupport::LogCapture log;
    DRAVUSER *pUser = nullptr;
    // The missing list costs the directory users alone; local users are still cached and found.
    ASSERT_EQ(0, DRAVUserGet("alice", &pUser));
    DRAVUserFree(pUser);
    // The failure is reported by running the event tool, and it has to be the first command the
    // build starts.
    EXPECT_EQ((std::vector<std::string>{"/usr/drav/bin/dravlogset1", "sys", "err", "0x1180050A"}),
              testsupport::Appliance::Calls().at(0));
    EXPECT_TRUE(log.Has(".*UserDBLDAPBuild\\(\\) failed! DravErr=\\[0x0900 .*"));
}

TEST(User, AReaderThatMayNotWriteTheCacheReadsIt) {
    testsupport::Appliance appliance;
    Accounts();
    DRAVUSER *pRoot = nullptr;
    ASSERT_EQ(0, DRAVUserGet("alice", &pRoot));  // builds the cache, makes the lock file
    DRAVUserFree(pRoot);
    // The lock files are shared by every program.
    ASSERT_EQ(0, chmod("/tmp/lock", 01777));
    ASSERT_EQ(0, chmod("/tmp/lock/lock_pw", 0666));
    // An effective uid of nobody, as a program run for a user has: the cache
    // files are root's and 0644, so they open read-only.
    EXPECT_EQ(0, testsupport::InChild([] {
                  // Changed in a child process, so the test itself remains root.
                  if (seteuid(65534) != 0) return 10;
                  DRAVUSER *pUser = nullptr;
                  // The exit status tells which step failed: 10 for the change of user, 2 for
                  // wrong contents, 20 and up for a failed lookup. A code of 0x1D00, for example,
                  // gives 20 + 29 = 49.
                  if (DRAVUserGet("alice", &pUser) != 0) return 20 + (QLIBCErrGet() >> 8);
                  return strcmp(pUser->szName, "Alice") == 0 &&
                                 strcmp(pUser->szPasswd, "$1$a$hash") == 0
                             ? 0
                             : 2;
              }));
}

TEST(User, ProcessesFollowRebuildsOfEachOther) {
    testsupport::Appliance appliance;
    Accounts();
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    ASSERT_NE(nullptr, pDB);
    const std::string name = "/tmp/.db.user.name.3810";
    // A rebuild puts new files in place of the old ones, so a changed inode number shows that one
    // took place.
    ino_t first = Inode(name);
    // Another process changes only the Samba password file: no rebuild.
    ASSERT_EQ(0, testsupport::InChild([] {
                  Touch("/usr/drav/etc/private/smbpasswd", time(nullptr) + 100);
                  DRAV_USER_DB *p = DRAVUserDBOpen();
                  DRAVUserDBClose(p);
                  return p != nullptr ? 0 : 1;
              }));
    EXPECT_EQ(first, Inode(name));
    // 0 means that the open handle is still current and was kept.
    EXPECT_EQ(0, DRAVUserDBCheckAndRebuild(&pDB));
    // It touches the shadow file: it rebuilds, and this handle re-opens.
    ASSERT_EQ(0, testsupport::InChild([] {
                  Touch("/etc/shadow", time(nullptr) + 200);
                  DRAV_USER_DB *p = DRAVUserDBOpen();
                  DRAVUserDBClose(p);
                  return p != nullptr ? 0 : 1;
              }));
    EXPECT_NE(first, Inode(name));
    DRAV_USER_DB *held = pDB;
    // 1 means the cache had been replaced. The handle is passed by address because the call closes
    // the old one and stores a new one; the old pointer must not be used afterwards.
    EXPECT_EQ(1, DRAVUserDBCheckAndRebuild(&pDB));
    EXPECT_NE(nullptr, pDB);
    (void)held;
    // The new handle is up to date, so asking again does nothing.
    EXPECT_EQ(0, DRAVUserDBCheckAndRebuild(&pDB));
    DRAVUserDBClose(pDB);

    // A cache file of 8192 bytes is accepted, 8191 forces a rebuild.
    const std::string misc = "/tmp/.db.user.misc.3810";
    struct stat st;
    ASSERT_EQ(0, stat(misc.c_str(), &st));
    // The file must have at least 8192 bytes to begin with, or the truncation below would not make
    // it smaller.
    ASSERT_GE(st.st_size, 8192);
    ino_t kept = Inode(misc);
    // Opening with nothing changed must keep the file, which is the counterpart to the truncated
    // case.
    DRAVUserDBClose(DRAVUserDBOpen());
    EXPECT_EQ(kept, Inode(misc));
    // The sources are untouched here, so the size of the cache file is the sole reason for the
    // rebuild.
    ASSERT_EQ(0, truncate(misc.c_str(), 8191));
    pDB = DRAVUserDBOpen();
    ASSERT_NE(nullptr, pDB);
    EXPECT_NE(kept, Inode(misc));
    DRAVUserDBClose(pDB);
}

TEST(User, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
    testsupport::Appliance appliance;
    Accounts();
    WriteFile("/tmp/victim", "keep");
    // The rebuild runs in this process, so its temporary names can be worked out from the process
    // id and occupied beforehand.
    const std::string temp = "/tmp/.db.user.tmp." + std::to_string(getpid());
    ASSERT_EQ(0, symlink("/tmp/victim", (temp + ".name.3810").c_str()));
    ASSERT_EQ(0, symlink("/tmp/victim", (temp + ".shadow.3810").c_str()));
    ASSERT_EQ(0, DRAVUserDBRebuild());
    // Had the build written through a link, the text would be gone.
    EXPECT_EQ("keep", testsupport::ReadFile("/tmp/victim"));
    DRAVUSER *pUser = nullptr;
    ASSERT_EQ(0, DRAVUserGet("alice", &pUser));
    DRAVUserFree(pUser);
}

// What an account left at the rebuild's temporary names gives way to the
// rebuild's own new files: nothing of root's outside is read or written, and
// a folder there is left whole beside its name to its owner.
TEST(User, WhatAnAccountLeftAtTheTemporaryNamesGivesWayToTheRebuild) {
    testsupport::Appliance appliance;
    Accounts();
    const testsupport::Victim victim;
    const std::string temp = "/tmp/.db.user.tmp." + std::to_string(getpid());
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        for (const char *suffix : {".name.3810", ".shadow.3810"}) {
            // Clears what the previous round left, so each kind of plant starts from a free name.
            std::filesystem::remove_all(temp + suffix);
            testsupport::PlantAt(plant, temp + suffix, victim.Path());
        }
        ASSERT_EQ(0, DRAVUserDBRebuild());
        victim.ExpectKept();
        for (const char *suffix : {".name.3810", ".shadow.3810"}) {
            EXPECT_FALSE(Exists(temp + suffix)) << suffix;
            // The final names must hold new files of root's, not the planted object moved into
            // place.
            testsupport::ExpectRootsOwnFile(std::string("/tmp/.db.user") + suffix);
        }
        DRAVUSER *pUser = nullptr;
        ASSERT_EQ(0, DRAVUserGet("alice", &pUser));
        EXPECT_STREQ("$1$a$hash", pUser->szPasswd);
        DRAVUserFree(pUser);
    }
    std::vector<std::string> left;
    // A folder found in the way is renamed with a dot in front. substr(5) cuts off "/tmp/", so the
    // prefix searched for is "..db.user.tmp." and the process id.
    for (const auto &e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind("." + temp.substr(5), 0) == 0)
            left.push_back(e.path());
    // One folder for each of the two suffixes.
    ASSERT_EQ(2u, left.size()) << testing::PrintToString(left);
    for (const std::string &folder : left)
        EXPECT_EQ(victim.Path(), testsupport::LinkOf(folder + "/inside"));
}

TEST(User, DomainAndDirectoryUsersThroughTheCLibrary) {
    testsupport::Appliance appliance;
    std::string longDesc(5000, 'd');
    // The long description makes gina's entry larger than the first buffer tried, so the lookup
    // has to go round again with more room.
    Accounts(kPasswd + "CORP\\gina:x:200002:200000:" + longDesc + ":/home/gina:/bin/sh\n");
    DRAVUSER *pUser = nullptr;
    ASSERT_EQ(0, DRAVUserGet("CORP\\dave", &pUser));
    EXPECT_EQ(200001u, pUser->uid);
    EXPECT_STREQ("$1$d$", pUser->szPasswd);
    EXPECT_EQ(19500, pUser->expireDay);
    EXPECT_EQ(DRAV_USER_TYPE_DOMAIN, pUser->type);
    // The same record is handed in for each lookup and refilled, so fields such as the password
    // must be reset to empty here and not keep dave's.
    ASSERT_EQ(0, DRAVUserGet("erin@corp.local", &pUser));
    EXPECT_EQ(-1, pUser->expireDay);  // no shadow entry
    EXPECT_STREQ("", pUser->szPasswd);
    EXPECT_EQ(DRAV_USER_TYPE_LDAP, pUser->type);
    ASSERT_EQ(0, DRAVUserGet("CORP\\gina", &pUser));  // the buffer grew
    EXPECT_EQ(longDesc, pUser->szDesc);
    EXPECT_EQ(-1, DRAVUserGet("CORP\\nobody", &pUser));
    EXPECT_EQ(0x1D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVUserGet("carol", &pUser));  // local users come from the cache only
    // The cache's uid index names a domain user: the C library answers.
    ASSERT_EQ(0, DRAVUserGetByUid(200001, &pUser));
    EXPECT_STREQ("CORP\\dave", pUser->szName);
    DRAVUserFree(pUser);

    // Without the variable, or with root in it, the acting user is reported as SYSTEM; another
    // name is returned unchanged.
    unsetenv("USERNAME");
    EXPECT_STREQ("SYSTEM", DRAVUserCurrentNameGet());
    setenv("USERNAME", "root", 1);
    EXPECT_STREQ("SYSTEM", DRAVUserCurrentNameGet());
    setenv("USERNAME", "bob", 1);
    EXPECT_STREQ("bob", DRAVUserCurrentNameGet());
    // Removed again so that later tests in this process do not inherit a name.
    unsetenv("USERNAME");
}

// Sets the clock that the expiry check reads, in seconds since 1970, so that a test can stand
// exactly on a boundary.
void Now(long long t) {
    testsupport::MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/now", std::to_string(t));
}

TEST(User, ExpiryAtLocalMidnight) {
    testsupport::Appliance appliance;
    // -1 stands for an account without an expiry day.
    EXPECT_EQ(0, DRAVUserCheckExpired(-1));
    WriteFile("/etc/TZ", "UTC0\n");
    // An account is valid through the whole of its expiry day. Day 0 lasts until second 86399, and
    // 86400 is the first second of day 1.
    struct {
        long long now;
        int expired;
    } utc[] = {{86399, 0}, {86400, 1}};
    for (const auto &c : utc) {
        Now(c.now);
        EXPECT_EQ(c.expired, DRAVUserCheckExpired(0)) << c.now;
    }
    // Central Europe in summer: the day 20635 (2026-07-01) ends at 22:00 UTC.
    WriteFile("/etc/TZ", "CET-1CEST,M3.5.0,M10.5.0/3\n");
    // Local midnight comes two hours before midnight UTC: 20636 * 86400 is 1782950400, less 7200
    // gives 1782943200. One second earlier the account is still valid.
    const long long end = 20636LL * 86400 - 7200;
    for (auto [now, expired] : {std::pair{end - 1, 0}, {end, 1}}) {
        Now(now);
        EXPECT_EQ(expired, DRAVUserCheckExpired(20635)) << now;
    }
    // In winter one hour of offset.
    const long long winter = 20454LL * 86400 - 3600;  // 2026-01-01 ends
    // Day 20453 ends where day 20454 begins, which at one hour of offset is 1767225600 - 3600 =
    // 1767222000.
    Now(winter - 1);
    EXPECT_EQ(0, DRAVUserCheckExpired(20453));
    Now(winter);
    EXPECT_EQ(1, DRAVUserCheckExpired(20453));
    testsupport::LogCapture log;
    // Unlike the files above, this one has no newline at its end. The zone is then not set, which
    // is logged, but the check still answers. At second 86400 day 0 is over in UTC and in Central
    // Europe alike.
    WriteFile("/etc/TZ", "UTC0");
    Now(86400);
    EXPECT_EQ(1, DRAVUserCheckExpired(0));
    EXPECT_TRUE(log.Has(".*Failed to set environment variable: TZ"));
}

}  // namespace
