// Recycle bins: the status bits of shares stored through the share set
// (smb.conf written anew), the home share's system setting, and the
// configuration-upgrade step that turns the old system-wide switch into every
// share's bin, on two real volumes with a real share cache.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/qlibc.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"
#include "support/two_volumes.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
constexpr const char *kInfo = "/etc/dravinfo.conf";

// A failed lookup is recorded as a test failure without stopping the test, and the result then has
// all 32 bits set. A check that some bit is set would pass on that value, so the expectation in
// here is what reports the missing share.
unsigned StatusOf(const char *name) {
    DRAVSHARE *p = nullptr;
    EXPECT_EQ(DRAVShareGet(name, &p), 0) << name;
    drav::SharePtr share(p);
    return share != nullptr ? share->status : 0xFFFFFFFFu;
}

// What the share's section says of its bin, as smb.conf holds it.
std::string SectionValue(const char *name, const char *key) {
    QLIBSZHASH *pHash = QLIBCSzHashAlloc(1024);
    // Stays when the section or the key is missing, so a key that was never written differs from
    // one stored as "no".
    std::string out = "(none)";
    if (QLIBCFileGetSection(kSmbConf, name, &pHash) > 0)
        if (const char *v = QLIBCSzHashGetValue(pHash, key)) out = v;
    QLIBCSzHashFree(pHash);
    return out;
}

// Tells whether a file was written between two moments: a file renamed over it brings another
// inode, a write in place moves the time, compared to the nanosecond.
struct Stamp {
    ino_t ino;
    struct timespec mtime;
    bool operator==(const Stamp &o) const {
        return ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
Stamp StampOf(const char *path) {
    struct stat st = {};
    EXPECT_EQ(stat(path, &st), 0) << path;
    return {st.st_ino, st.st_mtim};
}

class Recycle : public testsupport::TwoVolumes {
  protected:
    void SetUp() override {
        TwoVolumes::SetUp();
        // A skip in the base class returns from its own SetUp only; without this check the writes
        // below would still run.
        if (IsSkipped()) return;
        testsupport::ShareAccounts();
        // data states both keys, bin off and admin only on, while docs and media state neither, so
        // the tests cover changing a line as well as adding one.
        WriteFile(kSmbConf,
                  "[global]\n\tworkgroup=CORP\n"
                  "[data]\n\tpath=/volume1/data\n\twriteable=yes\n"
                  "\tenable recycle bin=no\n\trecycle bin admin only=yes\n"
                  "[docs]\n\tpath=/volume2/docs\n\twriteable=yes\n"
                  "[media]\n\tpath=/volume1/media\n\twriteable=yes\n");
        (void)unlink("/tmp/.db.dravshare.3810");
        WriteFile(kInfo, "hostname=\"nas\"\n");
        for (const char *dir : {"/volume1/data", "/volume2/docs", "/volume1/media"})
            testsupport::MakeDirs(dir);
    }
};

}  // namespace

TEST_F(Recycle, ShareBinOnOffAndOtherValues) {
    // The second 1 matters: after 0 the bit is already clear, and a 2 that did nothing would look
    // as if it had cleared it. In the order 1, 0, 1, 2 the last step has a set bit to clear.
    struct Case {
        int on;
        bool set;
    } const cases[] = {{1, true}, {0, false}, {1, true}, {2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on);
        ASSERT_EQ(DRAVShareRecycleStatusSet("data", c.on), 0);
        EXPECT_EQ((StatusOf("data") & DRAV_SHARE_RECYCLE_BIN) != 0, c.set);
        EXPECT_EQ(SectionValue("data", "enable recycle bin"), c.set ? "yes" : "no");
    }
    EXPECT_EQ(SectionValue("data", "recycle bin admin only"), "yes") << "the other bit stays";
}

TEST_F(Recycle, AdminOnlyLeavesAnUnchangedBitAlone) {
    const Stamp before = StampOf(kSmbConf);
    ASSERT_EQ(DRAVShareRecycleAdminOnlySet("docs", 0), 0) << "clear already";
    ASSERT_EQ(DRAVShareRecycleAdminOnlySet("data", 1), 0) << "set already";
    EXPECT_TRUE(StampOf(kSmbConf) == before) << "nothing written";
}

TEST_F(Recycle, AdminOnlyClearsWithAnyOtherValueAndSets) {
    // Were the bit clear already, the next call would prove nothing about the value 2.
    ASSERT_NE(StatusOf("data") & DRAV_SHARE_RECYCLE_ADMIN_ONLY, 0u);
    ASSERT_EQ(DRAVShareRecycleAdminOnlySet("data", 2), 0);
    EXPECT_EQ(StatusOf("data") & DRAV_SHARE_RECYCLE_ADMIN_ONLY, 0u);
    EXPECT_EQ(SectionValue("data", "recycle bin admin only"), "no");
    ASSERT_EQ(DRAVShareRecycleAdminOnlySet("data", 1), 0);
    EXPECT_EQ(SectionValue("data", "recycle bin admin only"), "yes");
}

TEST_F(Recycle, HomeIsASystemSettingAndBadNamesFail) {
    const Stamp before = StampOf(kSmbConf);
    ASSERT_EQ(DRAVShareRecycleStatusSet("Home", 1), 0);
    EXPECT_NE(ReadFile(kInfo).find("enable_homeshare_recyclebin=\"yes\""), std::string::npos)
        << ReadFile(kInfo);
    // The name matches in any letter case; the opposite value keeps the first call's result from
    // passing for this one.
    ASSERT_EQ(DRAVShareRecycleStatusSet("HOME", 0), 0);
    EXPECT_NE(ReadFile(kInfo).find("enable_homeshare_recyclebin=\"no\""), std::string::npos);
    EXPECT_EQ(DRAVShareRecycleAdminOnlySet("home", 1), 0);
    EXPECT_TRUE(StampOf(kSmbConf) == before) << "the share database is left alone";

    testsupport::LogCapture log;
    // Cleared before each call, so a code left by an earlier one cannot satisfy the check.
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareRecycleStatusSet(nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareRecycleAdminOnlySet(nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    log.ExpectHasAll({".*Invaild Argument \\(\\(\\(void \\*\\)0\\) != szShare\\)=\\[0\\]"});
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareRecycleStatusSet("nosuch", 1), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_SHARE_NOENT);
    EXPECT_EQ(DRAVShareRecycleAdminOnlySet("nosuch", 1), -1);
}

TEST_F(Recycle, UpgradeWithTheSwitchOffOnlyRemovesTheKey) {
    WriteFile(kInfo, "hostname=\"nas\"\ncifs_recycle_bin_enabled=\"no\"\n");
    const Stamp before = StampOf(kSmbConf);
    ASSERT_EQ(DRAVShareRecycleConfUpgrade(), 0);
    // Comparing the whole file shows that the hostname line is untouched and that no home share
    // key was added.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    EXPECT_TRUE(StampOf(kSmbConf) == before);
    ASSERT_EQ(DRAVShareRecycleConfUpgrade(), 0) << "without the key";
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
}

TEST_F(Recycle, UpgradeTurnsEveryBinOnOnThreeShares) {
    WriteFile(kInfo, "hostname=\"nas\"\ncifs_recycle_bin_enabled=\"YES\"\n");
    ASSERT_EQ(DRAVShareRecycleConfUpgrade(), 0);
    const std::string info = ReadFile(kInfo);
    EXPECT_EQ(info.find("cifs_recycle_bin_enabled"), std::string::npos) << info;
    EXPECT_NE(info.find("enable_homeshare_recyclebin=\"yes\""), std::string::npos) << info;
    for (const char *name : {"data", "docs", "media"}) {
        EXPECT_NE(StatusOf(name) & DRAV_SHARE_RECYCLE_BIN, 0u) << name;
        EXPECT_EQ(SectionValue(name, "enable recycle bin"), "yes") << name;
    }
}

TEST_F(Recycle, AnUpgradeThatCannotSetAShareKeepsTheKey) {
    WriteFile(kInfo, "hostname=\"nas\"\ncifs_recycle_bin_enabled=\"yes\"\n");
    ASSERT_NE(StatusOf("data"), 0xFFFFFFFFu) << "the cache is current";
    // smb.conf cannot be written: the first share set fails.
    ASSERT_EQ(mount("/usr/drav/etc", "/usr/drav/etc", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    // Linux ignores the read-only flag on the call that creates a bind mount, so it takes this
    // second call, a remount, to make the directory read-only.
    ASSERT_EQ(mount(nullptr, "/usr/drav/etc", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
              0)
        << strerror(errno);
    // The result is kept and checked after the unmount, so that no failing check leaves the
    // directory read-only for later tests.
    int rc = DRAVShareRecycleConfUpgrade();
    ASSERT_EQ(umount("/usr/drav/etc"), 0) << strerror(errno);
    EXPECT_EQ(rc, -1);
    // The file with the key lies in /etc, outside the read-only directory, so the key is still
    // there because the upgrade kept it, not because its removal was blocked.
    EXPECT_NE(ReadFile(kInfo).find("cifs_recycle_bin_enabled=\"yes\""), std::string::npos)
        << "the next upgrade tries again";
    ASSERT_EQ(DRAVShareRecycleConfUpgrade(), 0);
    EXPECT_EQ(ReadFile(kInfo).find("cifs_recycle_bin_enabled"), std::string::npos);
}
