// The copy destinations of the USB and SD copy buttons: stored names read back
// and repaired (empty, dangling, valid), the event daemon told whether the
// device being copied fits (a stand-in that notes signals 10 and 12; the data on
// a small ext2 volume, the destinations on volumes with 10 and 30 MiB free),
// and the destination reset when its share is deleted.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "drav/share_owners.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/processes.h"
#include "support/share_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// This one file holds the stored destinations (usbcopyfolder for type 1, sdcopyfolder for type 2)
// beside unrelated keys such as hostname, so a test can see that changing a destination leaves the
// rest alone.
constexpr const char *kInfo = "/etc/dravinfo.conf";
constexpr const char *kApplying = "/tmp/usbdiskapplying";
constexpr const char *kVorxdPid = "/var/run/vorxd.pid";
constexpr const char *kCam = "/usr/drav/bin/dravusbcam";

// An appliance with a copy button and the shares "public", "docs" on /volume1
// and "small", "big" on volumes of their own.
struct Env {
    // Names four shares in smb.conf but makes folders for "docs" and "public" alone. A test that
    // needs "small" or "big" mounts their volumes first and makes the folders on them.
    explicit Env(bool withPublic = true) {
        testsupport::ShareAccounts();
        appliance.Defaults({{"usbcopy", "yes"}, {"sdcopy", "yes"}});
        appliance.StandIn(kCam);
        std::string conf =
            "[docs]\n\tpath=/volume1/docs\n[small]\n\tpath=/volume2/small\n"
            "[big]\n\tpath=/volume3/big\n";
        // Without this section there is no default share to fall back on, so a repaired or reset
        // destination ends up empty instead of "public".
        if (withPublic) conf += "[public]\n\tpath=/volume1/public\n";
        WriteFile("/usr/drav/etc/smb.conf", conf);
        // Rebuilt from this smb.conf, whatever the last one of this second held.
        (void)unlink("/tmp/.db.dravshare.3810");
        WriteFile(kInfo, "hostname=\"nas\"\n");
        for (const char *dir : {"/volume1/docs", "/volume1/public"}) testsupport::MakeDirs(dir);
    }
    testsupport::Appliance appliance;
};

// Keeps three outcomes apart: a negative result is an error, 0 means the key is absent, and a
// positive one means it is present. An empty stored value counts as present, so it gives "" and
// not "(none)".
std::string Stored(int type) {
    char buf[256] = {0};
    int got = USBCopyDestFolderKeyGet(type, buf, sizeof buf);
    return got < 0 ? "(error)" : got == 0 ? "(none)" : buf;  // "" for an empty value
}

// The SharePtr owns the record, so callers lend it out with get(). The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
drav::SharePtr Share(const char *name) {
    DRAVSHARE *p = nullptr;
    EXPECT_EQ(DRAVShareGet(name, &p), 0) << name;
    return drav::SharePtr(p);
}

// Counts the logged runs of the camera tool and checks the arguments of each on the way. The log
// keeps growing, so a caller that wants the count for one step deletes it beforehand.
size_t CamCalls() {
    size_t n = 0;
    for (const auto &call : testsupport::Appliance::Calls())
        if (!call.empty() && call[0] == kCam) {
            EXPECT_EQ(call, (std::vector<std::string>{kCam, "--detect"}));
            ++n;
        }
    return n;
}

}  // namespace

TEST(USBCopy, DestinationsEmptyDanglingAndValidReadBack) {
    // Rows without .withPublic run on an appliance that lacks the default share. There an unusable
    // destination is stored as empty and the call still succeeds.
    struct Case {
        const char *name;
        bool withPublic = false;
        const char *stored = nullptr;  // nullptr: no key
        const char *got;               // what USBCopyGetDestFolder gives
        const char *after;             // the stored value then
    } cases[] = {
        {.name = "NoKey", .withPublic = true, .got = "public", .after = "public"},
        {.name = "Empty", .withPublic = true, .stored = "", .got = "public", .after = "public"},
        {.name = "Dangling",
         .withPublic = true,
         .stored = "gone",
         .got = "public",
         .after = "public"},
        {.name = "Valid", .withPublic = true, .stored = "docs", .got = "docs", .after = "docs"},
        {.name = "EmptyWithoutPublic", .stored = "", .got = "", .after = ""},
        {.name = "DanglingWithoutPublic", .stored = "gone", .got = "", .after = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new appliance per row rewrites smb.conf and the info file, so a destination repaired
        // in one row cannot reach the next.
        Env env(c.withPublic);
        testsupport::SignalRecorder vorxd(kVorxdPid, "/tmp/vorxd.signals", {10, 12});
        if (c.stored != nullptr)
            WriteFile(kInfo, std::string("hostname=\"nas\"\nsdcopyfolder=\"") + c.stored + "\"\n");
        // The junk makes the rows that expect "" meaningful: the call has to write the terminator
        // itself, not leave the buffer as it was.
        char buf[256] = "junk";
        EXPECT_EQ(USBCopyGetDestFolder(2, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.got);
        // The repair is persistent. In the row without a key, "public" is returned and also
        // written as the new sdcopyfolder.
        EXPECT_EQ(Stored(2), c.after);
        EXPECT_EQ(Stored(1), "(none)");
        // The other keys stay as they were.
        EXPECT_EQ(ReadFile(kInfo).rfind("hostname=\"nas\"\n", 0), 0u);
        // A destination set empty tells the daemon that nothing fits.
        if (*c.after == '\0') {
            EXPECT_EQ(vorxd.Signals(), std::vector<int>{12});
        }
    }
}

TEST(USBCopy, BadTypesAndArgumentsAreRefused) {
    Env env;
    // Compared again at the end: neither the refused calls nor the successful look at the default
    // may write to the info file.
    const std::string before = ReadFile(kInfo);
    char buf[64];
    auto docs = Share("docs");
    // The accepted types are 1 and 2; these are the neighbours on both sides and a negative
    // number.
    for (int type : {0, 3, -1}) {
        SCOPED_TRACE(type);
        // Cleared so that the 0x0D00 checked next must come from this call and not from an earlier
        // round.
        QLIBCErrSet(0);
        EXPECT_EQ(USBCopySetDestFolder(type, docs.get()), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
        EXPECT_EQ(USBCopyGetDestFolder(type, buf, sizeof buf), -1);
        EXPECT_EQ(USBCopyDestFolderKeyGet(type, buf, sizeof buf), -1);
        EXPECT_EQ(USBCopySetUSBCopyFolderToDefault(type), -1);
        EXPECT_EQ(CheckUsbDefaultFolderExist(type, buf, sizeof buf), -1);
        EXPECT_EQ(USBCopyResetShareFolder(type, "docs", "docs"), -1);
    }
    EXPECT_EQ(USBCopyGetDestFolder(1, nullptr, 64), -1);
    EXPECT_EQ(CheckUsbDefaultFolderExist(1, nullptr, 64), -1);
    EXPECT_EQ(USBCopyResetShareFolder(1, nullptr, "docs"), -1);
    EXPECT_EQ(USBCopyResetShareFolder(1, "docs", nullptr), -1);
    // A buffer too small for the default's name.
    char tiny[6];
    // "public" needs 7 bytes with its terminator and the buffer has 6, so the call fails rather
    // than return a shortened name.
    EXPECT_EQ(CheckUsbDefaultFolderExist(1, tiny, sizeof tiny), -1);
    EXPECT_EQ(CheckUsbDefaultFolderExist(1, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "public");
    EXPECT_EQ(ReadFile(kInfo), before);
}

TEST(USBCopy, TheDaemonLearnsWhetherTheDeviceFits) {
    Env env;
    testsupport::LoopDevice data("/dev/sdq1", 32, "ext2");
    if (!data.Ok()) GTEST_SKIP() << data.Reason();
    testsupport::MakeDirs("/volumeUSB1/usbshare1");
    ASSERT_EQ(mount(data.Loop().c_str(), "/volumeUSB1/usbshare1", "ext2", 0, nullptr), 0)
        << strerror(errno);
    // 20 MiB lies between the 10 and 30 MiB free on the two destinations, so "small" cannot take
    // the data and "big" can.
    WriteFile("/volumeUSB1/usbshare1/photos.bin", std::string(20 << 20, 'p'));
    testsupport::MountTmpfs("tmpfs", "/volume2", 10);
    testsupport::MountTmpfs("tmpfs", "/volume3", 30);
    // Made after the mounts, because a mount hides whatever its mount point held before.
    testsupport::MakeDirs("/volume2/small");
    testsupport::MakeDirs("/volume3/big");
    // A signal is expected when the sizes can be compared or the destination is empty. The camera
    // tool runs when no device of the type is being copied. If the device is listed but its path
    // is missing or gone, neither happens.
    struct Case {
        const char *name;
        int type;
        const char *share = nullptr;  // nullptr: empty destination
        std::string applying = {};
        std::vector<int> signals = {};
        size_t camCalls = 0;
    } cases[] = {
        {.name = "DoesNotFit",
         .type = 1,
         .share = "small",
         .applying = "usbcopydev=\"sdq1\"\nusbcopypath=\"/volumeUSB1/usbshare1\"\n",
         .signals = {12}},
        {.name = "Fits",
         .type = 1,
         .share = "big",
         .applying = "usbcopydev=\"sdq1\"\nusbcopypath=\"/volumeUSB1/usbshare1\"\n",
         .signals = {10}},
        {.name = "SDFits",
         .type = 2,
         .share = "big",
         .applying = "sdcopydev=\"sdq1\"\nsdcopypath=\"/volumeUSB1/usbshare1\"\n",
         .signals = {10}},
        // Only the other type's device is being copied: the camera tool looks.
        {.name = "NoDeviceOfTheType",
         .type = 2,
         .share = "big",
         .applying = "usbcopydev=\"sdq1\"\n",
         .camCalls = 1},
        {.name = "NoCopy", .type = 1, .share = "big", .camCalls = 1},
        {.name = "NoCopyPath", .type = 1, .share = "big", .applying = "usbcopydev=\"sdq1\"\n"},
        {.name = "CopyPathGone",
         .type = 1,
         .share = "big",
         .applying = "usbcopydev=\"sdq1\"\nusbcopypath=\"/volumeUSB9/x\"\n"},
        {.name = "EmptyDestination",
         .type = 1,
         .applying = "usbcopydev=\"sdq1\"\n",
         .signals = {12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (void)unlink(testsupport::kCallLog);
        (void)unlink(kApplying);
        // An empty text stands for no copy in progress, which is the absence of the file and not
        // an empty file.
        if (!c.applying.empty()) WriteFile(kApplying, c.applying);
        testsupport::SignalRecorder vorxd(kVorxdPid, "/tmp/vorxd.signals", {10, 12});
        drav::SharePtr share;
        if (c.share != nullptr) share = Share(c.share);
        // With no share set, get() gives a null pointer, which is how an empty destination is
        // requested.
        EXPECT_EQ(USBCopySetDestFolder(c.type, share.get()), 0);
        // The choice is stored whether or not the device fits; the fit decides just the signal.
        EXPECT_EQ(Stored(c.type), c.share != nullptr ? c.share : "");
        EXPECT_EQ(vorxd.Signals(), c.signals);
        EXPECT_EQ(CamCalls(), c.camCalls);
    }
    // Unmounted before the loop device goes out of scope, since a mounted file system keeps its
    // device in use.
    ASSERT_EQ(umount("/volumeUSB1/usbshare1"), 0);
}

TEST(USBCopy, NotificationsGoOnlyToADaemonOfACopyModel) {
    Env env;
    {
        testsupport::SignalRecorder vorxd(kVorxdPid, "/tmp/vorxd.signals", {10, 12});
        EXPECT_EQ(USBCopyVorxdNotify(10), 0);
        EXPECT_EQ(USBCopyVorxdNotify(12), 0);
        EXPECT_EQ(USBCopyVorxdNotify(15), -1);
        EXPECT_EQ(vorxd.Signals(), (std::vector<int>{10, 12}));
        // A model without a copy button has no daemon to tell.
        env.appliance.Defaults({{"usbcopy", "no"}});
        // The recorder is still running here, so the -1 comes from the model's settings and not
        // from a missing daemon.
        EXPECT_EQ(USBCopyVorxdNotify(10), -1);
        env.appliance.Defaults({{"sdcopy", "YES"}});
        // The SD key is enough to make a copy model, and its value is matched without regard to
        // case.
        EXPECT_EQ(USBCopyVorxdNotify(10), 0);
        EXPECT_EQ(vorxd.Signals(), (std::vector<int>{10, 12, 10}));
    }
    // Init, the caller's own group and garbage are never signalled.
    for (const char *pid : {"1\n", "0\n", "-1\n", "x\n", ""}) {
        SCOPED_TRACE(pid);
        // To kill(), 0 means the caller's process group and -1 every process it may signal, so the
        // number has to be checked before it is used.
        WriteFile(kVorxdPid, pid);
        EXPECT_EQ(USBCopyVorxdNotify(12), -1);
    }
    (void)unlink(kVorxdPid);
    EXPECT_EQ(USBCopyVorxdNotify(12), -1);
}

TEST(USBCopy, ADeletedShareResetsTheDestination) {
    // An rc of 1 says the destination was reset, 0 that it was left alone. In the "Public" row the
    // deleted share is still in smb.conf, yet it must not be chosen again as the default, so the
    // destination becomes empty.
    struct Case {
        const char *name;
        bool withPublic = false;
        const char *dest, *deleted;
        int rc = 0;
        const char *after;
    } cases[] = {
        {.name = "AnotherShare",
         .withPublic = true,
         .dest = "docs",
         .deleted = "small",
         .after = "docs"},
        {.name = "TheDestination",
         .withPublic = true,
         .dest = "docs",
         .deleted = "docs",
         .rc = 1,
         .after = "public"},
        {.name = "TheDestinationWithoutPublic",
         .dest = "docs",
         .deleted = "docs",
         .rc = 1,
         .after = ""},
        {.name = "Public",
         .withPublic = true,
         .dest = "public",
         .deleted = "public",
         .rc = 1,
         .after = ""},
        // Names are compared byte for byte.
        {.name = "OtherCase",
         .withPublic = true,
         .dest = "docs",
         .deleted = "DOCS",
         .after = "docs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Env env(c.withPublic);
        testsupport::SignalRecorder vorxd(kVorxdPid, "/tmp/vorxd.signals", {10, 12});
        // Replaces the whole info file, so the USB destination is its one key.
        WriteFile(kInfo, std::string("usbcopyfolder=\"") + c.dest + "\"\n");
        EXPECT_EQ(USBCopyResetShareFolder(1, c.dest, c.deleted), c.rc);
        EXPECT_EQ(Stored(1), c.after);
    }
}
