// The system information files: the locked live write, capability answers and
// their per-process caches, the disk count, and the copies of keys under /tmp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "core/cxx/info.h"
#include "core/qlibc.h"
#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/wait.h"

using testsupport::Appliance;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The live file, which the setter rewrites. The defaults are a separate file,
// /etc.defaults/dravinfo.conf.
constexpr const char *kInfo = "/etc/dravinfo.conf";

// The system information lock's file, once the lock folder and its files are
// there.
const char *InfoLockFile() {
    // EXPECT rather than ASSERT, since ASSERT_* returns without a value and so compiles only in a
    // void function.
    EXPECT_EQ(QLIBCFileLockCheckDir(), 0);
    return "/tmp/lock/lock_dravinfo";
}

TEST(InfoSetKeyValue, WritesQuotedValuesUnderTheLock) {
    // One key to replace and one to leave alone. With "new_key" added below, the expected text
    // shows that a replaced line keeps its place and a new one goes to the end.
    Appliance().Info({{"unique", "drav_x86"}, {"swap_disks", "sda"}});
    EXPECT_EQ(QLIBCINFOSetKeyValue("swap_disks", "sda,sdb"), 0);
    EXPECT_EQ(QLIBCINFOSetKeyValue("new_key", "a b"), 0);
    EXPECT_EQ(ReadFile(kInfo), "unique=\"drav_x86\"\nswap_disks=\"sda,sdb\"\nnew_key=\"a b\"\n");

    // The write waits for another holder of the lock, and releases it afterwards.
    testsupport::FileLockHolder holder(InfoLockFile(), LOCK_EX, 500);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QLIBCINFOSetKeyValue("unique", "drav_y"), 0);
    // Only a lower bound, so a slow machine cannot fail it. The 0.1 s below the holder's 500 ms
    // allows for what passed before t0 was taken.
    EXPECT_GE(testsupport::SecondsSince(t0), 0.4);
    EXPECT_EQ(holder.Wait(), 0);
    // The probe takes the lock itself, so the unlock must follow before the next write wants the
    // same lock.
    EXPECT_EQ(QLIBCFileLock(0x806, 0), 0) << "the lock was released";
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);

    // Text that would add a line is refused, and the lock is given back.
    const std::string before = ReadFile(kInfo);
    // Cleared first, so that the code read afterwards comes from this call and is not left over
    // from an earlier one.
    QLIBCErrSet(0);
    // Put between the writer's own quotes this would give two well-formed lines, unique="x" and
    // supportraid="yes", and so set a second key.
    EXPECT_EQ(QLIBCINFOSetKeyValue("unique", "x\"\nsupportraid=\"yes"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(ReadFile(kInfo), before);
    EXPECT_EQ(QLIBCFileLock(0x806, 0), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
}

TEST(InfoSetKeyValue, GivesUpAfterFiveSecondsLeavingTheFile) {
    Appliance().Info({{"unique", "drav_x86"}});
    const std::string before = ReadFile(kInfo);
    // Held for 7 s, longer than the 5 s the setter waits, so the setter has to give up while the
    // lock is still taken.
    testsupport::FileLockHolder holder(InfoLockFile(), LOCK_EX, 7000);
    auto t0 = std::chrono::steady_clock::now();
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCINFOSetKeyValue("unique", "other"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
    EXPECT_GE(testsupport::SecondsSince(t0), 4.9);
    EXPECT_EQ(ReadFile(kInfo), before);
}

TEST(InfoDefaultIsYes, YesInAnyCaseAndNothingLonger) {
    // "yess" and "yesyes" begin with the right word, so a comparison of the first three characters
    // alone would fail here.
    Appliance().Defaults(
        {{"a", "yes"}, {"b", "YES"}, {"c", "Yes"}, {"d", "yess"}, {"e", "yesyes"}, {"f", "no"}});
    struct Row {
        const char *key;
        int yes;
    };
    for (const Row &r : std::vector<Row>{
             {"a", 1}, {"b", 1}, {"c", 1}, {"d", 0}, {"e", 0}, {"f", 0}, {"absent", 0}}) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(QLIBCINFODefaultIsYes(r.key), r.yes);
    }
    EXPECT_EQ(QLIBCINFODefaultIsYes(nullptr), 0);
}

TEST(InfoLiveIsYes, TheLiveFilesTwinOfTheDefaultsQuestion) {
    // "a" and "f" have opposite answers in the two files, so a lookup in the wrong one shows up in
    // both rows.
    Appliance()
        .Info({{"a", "yes"}, {"b", "YES"}, {"d", "yess"}, {"f", "no"}})
        .Defaults({{"a", "no"}, {"f", "yes"}});
    struct Row {
        const char *key;
        bool yes;
    };
    for (const Row &r : std::vector<Row>{
             {"a", true}, {"b", true}, {"d", false}, {"f", false}, {"absent", false}}) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(qlibc::info::LiveIsYes(r.key), r.yes);
    }
    EXPECT_FALSE(qlibc::info::LiveIsYes(nullptr));
}

TEST(InfoYesOnce, KeptForTheProcessUntilTheCachesAreReset) {
    // Without a second argument the object asks the defaults file. ResetCaches() is handed neither
    // object, yet empties both, as the last two checks show; being static, they still exist when a
    // later test in this process resets.
    static qlibc::info::YesOnce defaults("supportthing");
    static qlibc::info::YesOnce live("runthing", qlibc::info::YesOnce::File::kLive);
    qlibc::info::ResetCaches();
    // Written after the objects were built and reset, so the "yes" below shows that the file is
    // read at the first Get(), not at construction.
    Appliance().Defaults({{"supportthing", "yes"}}).Info({{"runthing", "yes"}});
    EXPECT_TRUE(defaults.Get());
    EXPECT_TRUE(live.Get());
    Appliance().Defaults({{"supportthing", "no"}}).Info({{"runthing", "no"}});
    EXPECT_TRUE(defaults.Get()) << "a change of the file is not seen";
    EXPECT_TRUE(live.Get());
    qlibc::info::ResetCaches();
    EXPECT_FALSE(defaults.Get());
    EXPECT_FALSE(live.Get());
}

TEST(InfoSupportRaid, AsksTheKeyReaderOncePerProcess) {
    struct Row {
        const char *answer;  // what the key reader prints; nullptr: it is missing
        int yes;
    };
    // "yesterday" counts as yes: here the beginning of the answer decides, unlike
    // QLIBCINFODefaultIsYes, which turns down "yess".
    for (const Row &r : std::vector<Row>{
             {"yes", 1}, {"YES", 1}, {"yesterday", 1}, {"no", 0}, {"", 0}, {nullptr, 0}}) {
        SCOPED_TRACE(r.answer != nullptr ? r.answer : "(missing)");
        // All rows run in one process, so without the reset each would get the first row's answer.
        qlibc::info::ResetCaches();
        (void)unlink(testsupport::kCallLog);
        (void)unlink("/bin/get_key_value");
        if (r.answer != nullptr)
            Appliance().StandIn("/bin/get_key_value", std::string("echo '") + r.answer + "'");
        EXPECT_EQ(QLIBCINFOSupportRaid(), r.yes);
        EXPECT_EQ(QLIBCINFOSupportRaid(), r.yes);
        EXPECT_EQ(QLIBCINFOSupportRaidGroup(), r.yes);
        EXPECT_EQ(QLIBCINFOSupportRaidGroup(), r.yes);
        if (r.answer == nullptr) continue;
        using Call = std::vector<std::string>;
        // Four questions but two calls: each of the two keys has its own cached answer, and both
        // are asked of the defaults file.
        EXPECT_EQ(Appliance::Calls(),
                  (std::vector<Call>{
                      {"/bin/get_key_value", "/etc.defaults/dravinfo.conf", "supportraid"},
                      {"/bin/get_key_value", "/etc.defaults/dravinfo.conf", "supportraidgroup"}}));
    }
}

TEST(InfoSupportSas, CachedForTheProcess) {
    Appliance().Defaults({{"supportsas", "yes"}});
    EXPECT_EQ(QLIBCINFOSupportSas(), 1);
    Appliance().Defaults({{"supportsas", "no"}});
    EXPECT_EQ(QLIBCINFOSupportSas(), 1) << "a change of the defaults is not seen";
    qlibc::info::ResetCaches();
    EXPECT_EQ(QLIBCINFOSupportSas(), 0);
}

TEST(InfoMaxDisksGet, DecimalValueOrZeroWithALogLine) {
    Appliance().Defaults({{"maxdisks", "12"}});
    EXPECT_EQ(QLIBCINFOMaxDisksGet(), 12);
    // The file is written anew without maxdisks. The answer drops from 12 to 0 with no cache
    // reset, so this value is read each time.
    Appliance().Defaults({{"unique", "x"}});
    testsupport::LogCapture log;
    EXPECT_EQ(QLIBCINFOMaxDisksGet(), 0);
    EXPECT_EQ(log.Texts().size(), 1u);
    EXPECT_TRUE(
        log.Has("info_max_disks_get.cpp:[0-9]+ Failed to "
                "QLIBCFileGetKeyValue\\(/etc.defaults/dravinfo.conf,maxdisks\\)"));
}

TEST(InfoCopyKeyValueToTmp, WholeCopyWithoutNewlineAndReadBack) {
    // "long" needs 65 bytes with its terminator, which is too much for the copy: the table below
    // expects QLIBC_E_BUFFER.
    Appliance().Info({{"swap_disks", "sda,sdb"}, {"long", std::string(64, 'x')}});
    EXPECT_EQ(QLIBCINFOCopyKeyValueToTmp("swap_disks"), 0);
    EXPECT_EQ(ReadFile("/tmp/swap_disks"), "sda,sdb");
    // rfind with position 0 matches only at the start of the name, so this finds any "swap_disks."
    // file with a suffix, but not the copy itself.
    for (const auto &name : testsupport::DirNames("/tmp"))
        EXPECT_NE(name.rfind("swap_disks.", 0), 0u) << "left behind: " << name;

    char buf[64] = {};
    EXPECT_EQ(QLIBCINFOGetKeyValueFromTmp("swap_disks", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sda,sdb");
    // Room for three characters and the terminator: "sda,sdb" is cut to "sda", and the call still
    // reports success.
    char small[4] = {};
    EXPECT_EQ(QLIBCINFOGetKeyValueFromTmp("swap_disks", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "sda");
    // Only the first line, as it stands: its newline stays.
    WriteFile("/tmp/swap_disks", "sda\r\nsdb\n");
    EXPECT_EQ(QLIBCINFOGetKeyValueFromTmp("swap_disks", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sda\r\n");

    // A copy made again keeps the mode the copy has.
    ASSERT_EQ(chmod("/tmp/swap_disks", 0600), 0);
    // The live value changes too, so "sdc" in the copy proves it was made again and not merely
    // left in place with its mode.
    EXPECT_EQ(QLIBCINFOSetKeyValue("swap_disks", "sdc"), 0);
    EXPECT_EQ(QLIBCINFOCopyKeyValueToTmp("swap_disks"), 0);
    EXPECT_EQ(ReadFile("/tmp/swap_disks"), "sdc");
    EXPECT_EQ(testsupport::StatFile("/tmp/swap_disks").mode, 0600u);

    struct Row {
        const char *key;
        int err;
    };
    for (const Row &r : std::vector<Row>{{"absent", QLIBC_E_NOTFOUND}, {"long", QLIBC_E_BUFFER}}) {
        SCOPED_TRACE(r.key);
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCINFOCopyKeyValueToTmp(r.key), -1);
        EXPECT_EQ(QLIBCErrGet(), r.err);
        // A failed copy must not leave an empty or partial file at the key's name.
        EXPECT_FALSE(testsupport::Exists(std::string("/tmp/") + r.key));
    }
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCINFOGetKeyValueFromTmp("absent", buf, sizeof(buf)), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    // With size 0 there is no room even for the terminator, so the call fails although the file
    // exists.
    EXPECT_EQ(QLIBCINFOGetKeyValueFromTmp("swap_disks", buf, 0), -1);
}

// The copy in /tmp, where every account can write: whatever an account left
// at its name first is replaced by a file of root's, never written through,
// and keeps none of that account's owner or mode; a folder there is taken
// away, so that no account keeps the copy from being made. The account can
// read the copy, not change it.
TEST(InfoCopyKeyValueToTmp, WhatAnAccountPlantedNeitherLeadsNorOwnsTheCopy) {
    Appliance().Info({{"hostname", "nas-1"}});
    const testsupport::Victim victim;
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        // The last round may have left a folder here, which unlink could not remove.
        std::filesystem::remove_all("/tmp/hostname");
        testsupport::PlantAt(plant, "/tmp/hostname", victim.Path());
        EXPECT_EQ(QLIBCINFOCopyKeyValueToTmp("hostname"), 0);
        victim.ExpectKept();
        EXPECT_EQ(ReadFile("/tmp/hostname"), "nas-1");
        testsupport::ExpectRootsOwnFile("/tmp/hostname");
        // A planted file's mode is dropped for 0644, whereas the test above keeps the 0600 of a
        // copy that was already root's.
        EXPECT_EQ(testsupport::StatFile("/tmp/hostname").mode, 0644u);
        // The answer comes back as a number: 0 only if the account can open the copy for reading
        // and is refused for writing.
        EXPECT_EQ(testsupport::AsAccount([] {
                      const int rd = open("/tmp/hostname", O_RDONLY);
                      const bool ok = rd >= 0 && open("/tmp/hostname", O_WRONLY) < 0;
                      if (rd >= 0) close(rd);
                      return ok ? 0 : 1;
                  }),
                  0);
    }
}

// Key names become file names under /tmp: a name that reaches elsewhere is refused.
TEST(InfoCopyKeyValueToTmp, RefusesNamesThatLeaveTmp) {
    // These names exist as keys, so their refusal cannot come from a failed lookup. The other
    // names are not in the file, yet give QLIBC_E_PARAM and not QLIBC_E_NOTFOUND: the name is
    // checked first.
    Appliance().Info({{"../etc/passwd", "x"}, {"a/b", "x"}, {"..", "x"}});
    // "../tmp/secret" leads from /tmp back to this file, so a reader that merely joined the paths
    // would find it and fill the buffer.
    WriteFile("/tmp/secret", "secret");
    testsupport::LogCapture log;
    // No slash and no dot, so this one is refused for its length alone.
    const std::string longKey(60, 'k');
    for (const char *key :
         {"../etc/passwd", "a/b", "..", ".", "", "../tmp/secret", longKey.c_str()}) {
        SCOPED_TRACE(key);
        const std::string passwd = ReadFile("/etc/passwd");
        QLIBCErrSet(0);
        log.Clear();
        EXPECT_EQ(QLIBCINFOCopyKeyValueToTmp(key), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        // Counted before the read-back below, so the one line belongs to the refused copy.
        EXPECT_EQ(log.Texts().size(), 1u);
        EXPECT_EQ(ReadFile("/etc/passwd"), passwd);
        char buf[64] = "untouched";
        EXPECT_EQ(QLIBCINFOGetKeyValueFromTmp(key, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "untouched");
    }
}

}  // namespace
