// Service placement: which volume a service takes (the one that holds its data,
// else the first suitable one), the file-system mask, and on real volumes (an
// ext4 image at "/volume1", an ext2 image at "/volume2", a tmpfs at
// "/volumeUSB1/usbshare1") the service put on a volume with its data moved and
// its link re-pointed, and a service's own folder removed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav/share_owners.h"
#include "drav_service.h"
#include "drav_share.h"
#include "drav_storage.h"
#include "support/appliance.h"
#include "support/copy_tree.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_moments.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"
#include "support/space_fixture.h"
#include "support/tree.h"
#include "support/two_volumes.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::LinkOf;
using testsupport::ListTree;
using testsupport::MakeDirs;
using testsupport::PlantLink;
using testsupport::RelativeTree;
using testsupport::Tree;
using testsupport::WriteFile;

using testsupport::ShareNamed;

namespace {

// The share tests write this file whole before any share call, so each of them starts from exactly
// the sections it lists.
constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";

// Gives the service's row as it stands at the moment of the call. The row takes its volume and
// link target from the service's link, so tests that need them plant the link first and read the
// row after it. A failed read is reported, but the function still returns, because ASSERT cannot
// be used where a value is returned.
DRAV_SERVICE_INFO Setting(int id) {
    DRAV_SERVICE_INFO serv = {};
    EXPECT_LE(0, DRAVServiceSettingGet(id, &serv)) << id;
    return serv;
}

// Bit n of the mask stands for type n. Mask 0x1F7 has bits 0 to 8 set except bit 3, so type 1
// answers 1 and type 3 answers 0. Type 7 answers -1 although its bit is set, so a type that no
// mask can allow stays distinct from a plain match. A zero mask is settled first: even type -1
// answers 0 there.
TEST(FSTypeMaskMatch, Table) {
    const struct Case {
        int type, mask, rc;
    } cases[] = {
        {3, 0, 0},      {8, 0, 0},    {-1, 0, 0},  // no mask excludes nothing
        {3, 0x8, 1},    {2, 0x8, 0},  {0, 1, 1},     {6, 0x40, 1},  {6, 0x3F, 0},
        {7, 0x1F7, -1}, {8, 0x1, -1}, {-1, 0x1, -1}, {3, 0x1F7, 0}, {1, 0x1F7, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rc, DRAVFSTypeMaskMatch(c.type, c.mask)) << c.type << " " << c.mask;
}

// A volume list as the enumeration gives it, built by hand.
class Volumes {
  public:
    // Mounted and writable default to 0, so a case gets an unmounted or read-only volume just by
    // leaving the field out.
    struct Vol {
        const char *path;
        int kind, fsId, mounted = 0, writable = 0;
    };
    explicit Volumes(const std::vector<Vol> &vols) {
        for (const Vol &v : vols) {
            // Each node has its own allocation, so its address stays the same while the vector
            // grows and the next pointers set below remain good.
            nodes_.push_back(std::make_unique<DRAVVOLINFOLIST>());
            DRAVVOLINFOLIST &n = *nodes_.back();
            // Zeroes the fields a case does not name; the last node's next stays null and ends the
            // list.
            n = {};
            (void)snprintf(n.path, sizeof(n.path), "%s", v.path);
            n.kind = v.kind;
            n.fsId = v.fsId;
            n.mounted = v.mounted;
            n.writable = v.writable;
        }
        // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an
        // empty list.
        for (size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i]->next = nodes_[i + 1].get();
    }
    // The nodes still belong to this object, so the pointer is good only while the object lives.
    // No volumes gives a null list.
    DRAVVOLINFOLIST *List() { return nodes_.empty() ? nullptr : nodes_.front().get(); }

  private:
    std::vector<std::unique_ptr<DRAVVOLINFOLIST>> nodes_;
};

// Three equally fit volumes, with data for one service on the second, for another on the third and
// for the last nowhere. Each answer can therefore come only from where the data lies or, without
// data, from list order.
TEST(ServiceVolumeDecide, TheVolumeHoldingTheDataWins) {
    // These volumes exist only in the hand-built list, with no known space behind them. Without
    // this key an internal volume of that sort would be passed over, as the end of the next test
    // shows.
    Appliance().Defaults({{"supportraidcross", "yes"}});
    Volumes vols({{.path = "/volume1", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1},
                  {.path = "/volume2", .kind = 1, .fsId = 2, .mounted = 1, .writable = 1},
                  {.path = "/volume3", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1}});
    // The list is made up but the search looks at the real file system, so plain directories at
    // these paths are enough to count as data.
    MakeDirs("/volume2/@database/mysql");
    MakeDirs("/volume3/@download");
    char vol[52] = {};
    DRAV_SERVICE_INFO mysql = Setting(7), download = Setting(4), pgsql = Setting(11);
    EXPECT_EQ(1, DRAVServiceDataSearch(vols.List(), &mysql, vol, sizeof(vol)));
    EXPECT_STREQ("/volume2", vol);
    EXPECT_EQ(1, DRAVServiceNewVolumeDecideFromList(vols.List(), &mysql, vol, sizeof(vol)));
    EXPECT_STREQ("/volume2", vol) << "not /volume1, which comes first";
    EXPECT_EQ(1, DRAVServiceNewVolumeDecideFromList(vols.List(), &download, vol, sizeof(vol)));
    EXPECT_STREQ("/volume3", vol);
    // Finding nothing is 0, not an error, and the decision below then falls back to the first
    // suitable volume.
    EXPECT_EQ(0, DRAVServiceDataSearch(vols.List(), &pgsql, vol, sizeof(vol)));
    EXPECT_EQ(1, DRAVServiceNewVolumeDecideFromList(vols.List(), &pgsql, vol, sizeof(vol)));
    EXPECT_STREQ("/volume1", vol) << "no data anywhere: the first suitable volume";

    // A service's share is found through the share's path.
    testsupport::ShareAccounts();
    // The volume is worked out from the path line: "/volume3/photo" gives "/volume3". The section
    // name alone says nothing about the volume.
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n[photo]\n\tpath=/volume3/photo\n");
    MakeDirs("/volume3/photo");
    DRAV_SERVICE_INFO photo = Setting(2);
    EXPECT_EQ(1, DRAVServiceDataSearch(vols.List(), &photo, vol, sizeof(vol)));
    EXPECT_STREQ("/volume3", vol);
    EXPECT_EQ(1, DRAVServiceVolumeGetByShare("photo", vol, sizeof(vol)));
    EXPECT_STREQ("/volume3", vol);
    // An unknown share is an ordinary "not found" and answers 0, while the unusable buffer size
    // below is an error and answers -1.
    EXPECT_EQ(0, DRAVServiceVolumeGetByShare("nosuch", vol, sizeof(vol)));
    // Cleared first so that the code read afterwards can only have been set by the call in
    // between. The other tests clear it for the same reason.
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVServiceVolumeGetByShare("photo", vol, 0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// In the cases with an answer the unfit volume comes first and the fit one second, so a decision
// that ignored the flaw would return the wrong path.
TEST(ServiceVolumeDecide, VolumesPassedOver) {
    Appliance().Defaults({{"supportraidcross", "yes"}});
    DRAV_SERVICE_INFO download = Setting(4);  // kinds 13: internal, USB, eSATA
    // The service's kind mask is 13, which is 1 + 4 + 8. Kind 2 shares no bit with it and is
    // passed over; kind 4 does and is taken.
    const struct Case {
        const char *what;
        std::vector<Volumes::Vol> vols;
        const char *answer;  // nullptr: none fits
    } cases[] = {
        {"not mounted",
         {{.path = "/volume1", .kind = 1, .fsId = 3, .writable = 1},
          {.path = "/volume2", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1}},
         "/volume2"},
        {"read-only",
         {{.path = "/volume1", .kind = 1, .fsId = 3, .mounted = 1},
          {.path = "/volume2", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1}},
         "/volume2"},
        {"kind not in the mask",
         {{.path = "/volumeX1", .kind = 2, .fsId = 3, .mounted = 1, .writable = 1},
          {.path = "/volumeUSB1/usbshare", .kind = 4, .fsId = 3, .mounted = 1, .writable = 1}},
         "/volumeUSB1/usbshare"},
        {"none",
         {{.path = "/volume1", .kind = 1, .fsId = 3, .writable = 1},
          {.path = "/volumeX1", .kind = 2, .fsId = 3, .mounted = 1, .writable = 1}},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Volumes vols(c.vols);
        char vol[52] = "";
        QLIBCErrSet(0);
        EXPECT_EQ(c.answer != nullptr ? 1 : 0,
                  DRAVServiceNewVolumeDecideFromList(vols.List(), &download, vol, sizeof(vol)));
        if (c.answer != nullptr) {
            EXPECT_STREQ(c.answer, vol);
        } else {
            // With no volume left the result is 0 rather than -1, but the error code is still set,
            // so a caller can tell the reason.
            EXPECT_EQ(0x8300, QLIBCErrGet());
        }
    }
    // Excluded file systems; ids 7 and 8 are excluded by any mask.
    download.excludedFileSystems = 1 << 2;
    Volumes vols({{.path = "/volume1", .kind = 1, .fsId = 2, .mounted = 1, .writable = 1},
                  {.path = "/volume2", .kind = 1, .fsId = 7, .mounted = 1, .writable = 1},
                  {.path = "/volume3", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1}});
    char vol[52] = "";
    EXPECT_EQ(1, DRAVServiceNewVolumeDecideFromList(vols.List(), &download, vol, sizeof(vol)));
    EXPECT_STREQ("/volume3", vol);

    // Without RAIDs across units, an internal volume whose space is not known is passed over.
    Appliance().Defaults({});
    // An empty map leaves "/volume1" without a known space. The USB volume is not held to that
    // rule and wins although it comes second; both have fsId 3, so the mask set above plays no
    // part.
    testsupport::WriteSpaceMap("<spaces></spaces>");
    Volumes internal(
        {{.path = "/volume1", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1},
         {.path = "/volumeUSB1/usbshare", .kind = 4, .fsId = 3, .mounted = 1, .writable = 1}});
    EXPECT_EQ(1, DRAVServiceNewVolumeDecideFromList(internal.List(), &download, vol, sizeof(vol)));
    EXPECT_STREQ("/volumeUSB1/usbshare", vol);
}

TEST(ServiceVolumeDecide, ModelsWithUsbVolumesTakeOnlyExt4UsbVolumes) {
    // In the other tests, where support_usb_volume is not set, a mounted and writable internal
    // volume with fsId 3 is suitable. Here "/volume1" is just that and must still be passed over.
    Appliance().Defaults({{"support_usb_volume", "yes"}, {"supportraidcross", "yes"}});
    DRAV_SERVICE_INFO web = Setting(1);
    // Kind mask 4 admits USB volumes alone. The excluded mask 503 is 0x1F7, which has every bit
    // from 0 to 8 except 3, so of those types only fsId 3 gets through.
    ASSERT_EQ(4, web.volumeKindMask);
    ASSERT_EQ(503, web.excludedFileSystems);
    // Each of the first five entries fails on one point: kind, file system, read-only, not
    // mounted, file system again. Only the last passes on all of them, so dropping any one check
    // would change the answer.
    Volumes vols(
        {{.path = "/volume1", .kind = 1, .fsId = 3, .mounted = 1, .writable = 1},
         {.path = "/volumeUSB1/usbshare1",
          .kind = 4,
          .fsId = 1,
          .mounted = 1,
          .writable = 1},                                                        // vfat
         {.path = "/volumeUSB2/usbshare1", .kind = 4, .fsId = 3, .mounted = 1},  // ext4, read-only
         {.path = "/volumeUSB3/usbshare1",
          .kind = 4,
          .fsId = 3,
          .writable = 1},  // ext4, not mounted
         {.path = "/volumeUSB4/usbshare1",
          .kind = 4,
          .fsId = 2,
          .mounted = 1,
          .writable = 1},  // ext3
         {.path = "/volumeUSB5/usbshare1", .kind = 4, .fsId = 3, .mounted = 1, .writable = 1}});
    DRAV_SERVICE_INFO download = Setting(4);
    char vol[52] = "";
    EXPECT_EQ(1, DRAVServiceNewVolumeDecideFromList(vols.List(), &download, vol, sizeof(vol)));
    EXPECT_STREQ("/volumeUSB5/usbshare1", vol);
}

TEST(ServiceVolumeDecide, BadArguments) {
    DRAV_SERVICE_INFO serv = Setting(4);
    char vol[52];
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // lambdas would have five different types and could not share one initializer list.
    for (auto *call : {
             +[](DRAV_SERVICE_INFO *, char *v) {
                 return DRAVServiceNewVolumeDecideFromList(nullptr, nullptr, v, 52);
             },
             +[](DRAV_SERVICE_INFO *s, char *) {
                 return DRAVServiceNewVolumeDecide(s, nullptr, 52);
             },
             +[](DRAV_SERVICE_INFO *s, char *v) { return DRAVServiceNewVolumeDecide(s, v, 0); },
             +[](DRAV_SERVICE_INFO *, char *v) {
                 return DRAVServiceDataSearch(nullptr, nullptr, v, 52);
             },
             +[](DRAV_SERVICE_INFO *s, char *) {
                 return DRAVServiceDataSearch(nullptr, s, nullptr, 52);
             },
         }) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, call(&serv, vol));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    // The rest of the row stays valid, so the share type alone causes the refusal. It is refused
    // even with a null list, where there is no volume to look through.
    serv.shareType = 5;
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVServiceDataSearch(nullptr, &serv, vol, sizeof(vol)));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_TRUE(
        log.Has(".*\\(\\d+\\)\\[D00\\] Bad Share type 5 for service: share name = download"));
}

// The two volumes, with RAIDs across units allowed so that their spaces' disks
// do not decide.
class Placement : public testsupport::TwoVolumes {
  protected:
    void SetUp() override {
        TwoVolumes::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function; this one
        // would carry on without the volumes unless it checks.
        if (IsSkipped() || HasFatalFailure()) return;
        Appliance().Defaults({{"supportraidcross", "yes"}});
    }
    // Mounted on request and not in SetUp, so that the tests on two volumes have no third
    // candidate.
    void MountUsb() { MountTmpfsAt("/volumeUSB1/usbshare1"); }
};

// The tree of a service's data, without the link a copy leaves out.
Tree PlantData(const std::string &top) {
    // The link has to go before the tree is read, or the returned snapshot would hold an entry
    // that no moved copy can match. Its names are relative to the top, so trees at two different
    // places can be compared.
    testsupport::PlantTree(top);
    EXPECT_EQ(0, unlink((top + "/link").c_str()));
    return RelativeTree(top);
}

// The data arrived whole; the directory's own mode and owner are the move's,
// and the copy may give the destination side-file directories.
void ExpectArrived(Tree before, const std::string &at) {
    // The caller's tree is passed by value, so erasing "." from it here leaves the original whole
    // for a second comparison, which the read-only volume test makes.
    Tree got = testsupport::WithoutSideFiles(RelativeTree(at));
    before.erase(".");
    got.erase(".");
    EXPECT_EQ("", testsupport::TreeDiff(before, got)) << at;
}

// The ACL tool's calls with "-copy" from one directory to another, which a
// share move makes once its staged copy is in place.
int AclCopies(const std::string &from, const std::string &to) {
    // Counts only calls whose whole argument list matches. Other uses of the tool, and moves
    // between other paths made earlier in the same test, do not add to the number.
    int n = 0;
    for (const auto &call : Appliance::Calls())
        n += call == std::vector<std::string>{"/usr/drav/bin/dravacltool", "-copy", from, to};
    return n;
}

// The target volume equals the one the link already points into, so no copy may be staged. A
// missing "@tmp" shows that, and a second volume holding just its own "lost+found" shows that
// nothing was written there.
TEST_F(Placement, OnTheVolumeItLivesOnNothingChanges) {
    const Tree before = PlantData("/volume1/@download");
    PlantLink("/volume1/@download", "/var/services/download");
    EXPECT_EQ(0, DRAVServiceSet(4, "/volume1"));
    ExpectArrived(before, "/volume1/@download");
    EXPECT_EQ("/volume1/@download", LinkOf("/var/services/download"));
    EXPECT_FALSE(Exists("/volume1/@tmp"));
    EXPECT_EQ(std::vector<std::string>{"lost+found"}, ListTree("/volume2"));
    // Nor does a data move asked for the volume it is on.
    DRAV_SERVICE_INFO serv = Setting(4);
    EXPECT_EQ(0, DRAVServiceVolumeChange(&serv, "/volume1"));
    ExpectArrived(before, "/volume1/@download");
}

// With no link the service has no old place, so there is nothing to move: the folder is created,
// parents included, and then linked.
TEST_F(Placement, WithoutALinkTheFolderIsMadeAndLinked) {
    const struct Case {
        int id;
        const char *folder, *link;
    } cases[] = {{7, "/volume2/@database/mysql", "/var/services/mysql"},
                 {4, "/volume2/@download", "/var/services/download"},
                 {8, "/volume2/@spool", "/var/services/printer"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(0, DRAVServiceSet(c.id, "/volume2"));
        struct stat st = {};
        ASSERT_EQ(0, stat(c.folder, &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 keeps the set-id and sticky bits in the comparison, so a folder with any
        // of them set would fail here too.
        EXPECT_EQ(0755u, st.st_mode & 07777);
        EXPECT_EQ(1024u, st.st_uid);
        EXPECT_EQ(100u, st.st_gid);
        EXPECT_EQ(c.folder, LinkOf(c.link));
    }
    EXPECT_EQ(std::vector<std::string>{"lost+found"}, ListTree("/volume1")) << "nothing moved";
}

// Two routes to the same end: the download folder moves as a share does, the database folder by
// its own copy. In both, the old folder must be gone and the link must point at the new one.
TEST_F(Placement, DataMovesToTheOtherVolumeThenTheLinkFollows) {
    const struct Case {
        int id;
        const char *from, *to, *link;
        int aclCopies = 0;  // a share move hands the directory's ACL over, the database copy not
    } cases[] = {
        {.id = 4,
         .from = "/volume1/@download",
         .to = "/volume2/@download",
         .link = "/var/services/download",
         .aclCopies = 1},
        {.id = 7,
         .from = "/volume1/@database/mysql",
         .to = "/volume2/@database/mysql",
         .link = "/var/services/mysql"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const Tree before = PlantData(c.from);
        // The link is what tells the service where its data lives. Without it the call would
        // create an empty folder on the new volume and leave the data behind, as in the test
        // before this one.
        PlantLink(c.from, c.link);
        EXPECT_EQ(0, DRAVServiceSet(c.id, "/volume2"));
        ExpectArrived(before, c.to);
        EXPECT_FALSE(Exists(c.from));
        EXPECT_EQ(c.aclCopies, AclCopies(c.from, c.to));
        EXPECT_EQ(c.to, LinkOf(c.link));
    }
    EXPECT_EQ(std::vector<std::string>{}, ListTree("/volume2/@tmp")) << "staged copies renamed";
}

TEST_F(Placement, AFailedMoveLeavesTheLinkAtTheOldPlace) {
    const Tree before = PlantData("/volume1/@download");
    PlantLink("/volume1/@download", "/var/services/download");
    // A folder bigger than the other volume's free space.
    WriteFile("/volume1/@download/big", std::string(30u << 20, 'b'));
    // The filler is 40 << 20, or 41943040 bytes, and is written before the move so that the free
    // space check already sees it.
    WriteFile("/volume2/filler", std::string(40u << 20, 'f'));
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    // The move is turned down by the free space check, as the code and the log line show.
    EXPECT_EQ(-1, DRAVServiceSet(4, "/volume2"));
    EXPECT_EQ(0x2500, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*:[0-9]+ Failed to get check free space\\. \\[Volume /volume2\\] "));
    // The link is re-pointed only after the data has moved. After a failure it therefore still
    // leads to the folder that holds the files.
    EXPECT_EQ("/volume1/@download", LinkOf("/var/services/download"));
    EXPECT_TRUE(Exists("/volume1/@download/big"));
}

TEST_F(Placement, ATargetTooLongForTheLinkIsRefused) {
    // The prefix "/volume1/" is 9 bytes, so 9 + 33 + 10 for "/@download" makes 52, one more than
    // is accepted.
    const std::string volume = "/volume1/" + std::string(33, 'v');  // + "/@download" = 52
    MakeDirs(volume);
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVServiceSet(4, volume.c_str()));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_FALSE(Exists(volume + "/@download")) << "nothing made before the refusal";
    // LinkOf answers "(none)" when there is no link at the path.
    EXPECT_EQ("(none)", LinkOf("/var/services/download"));
    // One letter fewer gives 9 + 32 + 10 = 51, the longest target accepted. The pair of cases pins
    // the limit from both sides.
    const std::string fits = "/volume1/" + std::string(32, 'v');  // 51 bytes
    MakeDirs(fits);
    EXPECT_EQ(0, DRAVServiceSet(4, fits.c_str()));
    EXPECT_EQ(fits + "/@download", LinkOf("/var/services/download"));
}

TEST_F(Placement, ADatabaseWhoseOldFolderIsMissingGetsOnlyTheNewFolder) {
    PlantLink("/volume1/@database/mysql", "/var/services/mysql");  // dangling
    DRAV_SERVICE_INFO serv = Setting(7);
    // The volume comes from the text of the link, so it is known even though the target does not
    // exist. If it were empty, the call below would not be testing a move at all.
    ASSERT_STREQ("/volume1", serv.volumePath);
    EXPECT_EQ(0, DRAVServiceVolumeChange(&serv, "/volume2"));
    // There is no "@tmp" in the list: with nothing to copy, no staging folder is made either.
    EXPECT_EQ(std::vector<std::string>({"@database", "@database/mysql", "lost+found"}),
              ListTree("/volume2"));
    EXPECT_EQ(std::vector<std::string>{"lost+found"}, ListTree("/volume1"));
}

// The old folder cannot be deleted from a read-only volume. Once the copy is in place that is not
// counted as a failure: the move returns 0 and the data then exists whole on both volumes.
TEST_F(Placement, ADatabaseMoveFromAReadOnlyVolumeKeepsTheOldCopy) {
    const Tree before = PlantData("/volume1/@database/pgsql");
    PlantLink("/volume1/@database/pgsql", "/var/services/pgsql");
    DRAV_SERVICE_INFO serv = Setting(11);
    ReadOnly("/volume1", true);
    EXPECT_EQ(0, DRAVServiceVolumeChange(&serv, "/volume2"));
    ReadOnly("/volume1", false);
    ExpectArrived(before, "/volume2/@database/pgsql");
    ExpectArrived(before, "/volume1/@database/pgsql");
}

// The new volume's "@tmp" is mode 0777: whatever another account plants there
// again and again while a database moves (a link at the copy's name, at the
// staging folder's, or inside it) never takes the copy elsewhere.
TEST_F(Placement, ADatabaseMoveNeverCopiesThroughALinkPlantedInTheStaging) {
    MakeDirs("/outside");
    MakeDirs("/volume2/@tmp");
    // chmod sets the mode exactly, whereas a mode given when a directory is created is cut by the
    // umask.
    ASSERT_EQ(0, chmod("/volume2/@tmp", 0777));
    // The outcome depends on how the two processes interleave, so one round proves little;
    // repeating gives the planter more chances to hit each step of the move.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const Tree before = PlantData("/volume1/@database/mysql");
        PlantLink("/volume1/@database/mysql", "/var/services/mysql");
        DRAV_SERVICE_INFO serv = Setting(7);
        // The child runs beside the move until it is killed. It gives up its group before its
        // user, because after the user change it would no longer have the right to change the
        // group.
        testsupport::RunningChild planter([] {
            // Another account: it can write "@tmp", nothing of root's.
            if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
            for (int i = 0;; ++i) {
                // Failures are ignored on purpose: a name may already be taken, or the staging
                // folder may belong to root at that moment.
                for (const char *name : {"/volume2/@tmp/mysql", "/volume2/@tmp/.mysql.moving",
                                         "/volume2/@tmp/.mysql.moving/mysql"}) {
                    (void)symlink("/outside", name);
                    // On passes 0, 7, 14 and so on the planted names are cleared again. Without
                    // this the links would be made once and stay, and the move would not meet
                    // names that appear while it works.
                    if (i % 7 == 0) (void)unlink(name);
                }
            }
            return 0;
        });
        // The planter may make the move fail; then the data stays where it was.
        const int moved = DRAVServiceVolumeChange(&serv, "/volume2");
        // The planter is stopped before anything is checked, so the listings below are not read
        // while it still changes the folder.
        planter.Kill();
        EXPECT_EQ(std::vector<std::string>{}, ListTree("/outside"));
        // Either result is allowed, but the data must be whole at the place that the result
        // implies.
        ExpectArrived(before, moved == 0 ? "/volume2/@database/mysql" : "/volume1/@database/mysql");
        // Back for the next round.
        std::filesystem::remove_all("/volume1/@database/mysql");
        // Removes the parent as well, so the next round has to create "@database" again.
        std::filesystem::remove_all("/volume2/@database");
        (void)unlink("/var/services/mysql");
    }
}

// The move is interrupted at random points, so the steps must be ordered in such a way that no
// moment leaves the data incomplete at both places.
TEST_F(Placement, ADatabaseMoveKilledAtAnyMomentLeavesTheTreeWhole) {
    PlantLink("/volume1/@database/mysql", "/var/services/mysql");
    DRAV_SERVICE_INFO serv = Setting(7);
    // The lambda carries its own copy of the row, read while the link pointed at "/volume1";
    // mutable lets it pass that copy as a non-const pointer.
    testsupport::KillMoveAtRandom(
        "/volume1/@database/mysql", "/volume2/@database/mysql", "/volume2/@tmp/unrelated",
        [serv]() mutable { return DRAVServiceVolumeChange(&serv, "/volume2"); });
}

// Covers both kinds of service again, now with an external target. The staging folder sits in the
// destination's parent: the share's root for the download folder, "@database" for the database.
TEST_F(Placement, AMoveOntoAUsbVolumeGoesThroughTheExternalCopy) {
    MountUsb();
    const struct Case {
        int id;
        const char *from, *to, *staging;
    } cases[] = {
        {4, "/volume1/@download", "/volumeUSB1/usbshare1/@download", "/volumeUSB1/usbshare1/@tmp"},
        {7, "/volume1/@database/mysql", "/volumeUSB1/usbshare1/@database/mysql",
         "/volumeUSB1/usbshare1/@database/@tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const Tree before = PlantData(c.from);
        DRAV_SERVICE_INFO row = Setting(c.id);
        PlantLink(c.from, row.linkPath);
        // The row is read twice: first for the path at which to plant the link, then again so that
        // it carries the place the link now points to.
        DRAV_SERVICE_INFO serv = Setting(c.id);
        EXPECT_EQ(0, DRAVServiceVolumeChange(&serv, "/volumeUSB1/usbshare1"));
        ExpectArrived(before, c.to);
        EXPECT_FALSE(Exists(c.from));
        // The external copy stages beside the destination, and never hands the
        // directory's ACL over as a share move does.
        EXPECT_TRUE(Exists(c.staging));
        // "/volumeUSB1" is only the directory above the mount point and lies on another file
        // system. A copy staged there could not be renamed into place.
        EXPECT_FALSE(Exists("/volumeUSB1/@tmp"));
        EXPECT_EQ(0, AclCopies(c.from, c.to));
        struct stat st = {};
        ASSERT_EQ(0, stat(c.to, &st));
        // A folder moved this way ends up with mode 0777, unlike the 0755 of a folder newly made
        // for a service.
        EXPECT_EQ(0777u, st.st_mode & 07777);
    }
}

// A service's folder is made only through a path without links: a link
// planted at the root of an external volume, where users write, is refused,
// with nothing made or changed where it leads.
TEST_F(Placement, AServiceFolderThroughALinkIsRefused) {
    MountUsb();
    const std::string usb = "/volumeUSB1/usbshare1";
    // Each row names the link to plant and the call that would have to pass through it. The calls
    // are std::function because most of them capture the volume path, which a plain function
    // pointer cannot hold.
    const struct Row {
        const char *what;
        std::string link;
        std::function<int()> call;
    } rows[] = {
        {"a database folder whose parent is a link", usb + "/@database",
         [&] {
             DRAV_SERVICE_INFO serv = Setting(7);
             return DRAVServiceVolumeChange(&serv, usb.c_str());
         }},
        {"a service folder that is a link", usb + "/@download",
         [&] {
             DRAV_SERVICE_INFO serv = Setting(4);
             return DRAVServiceVolumeSet(&serv, (usb + "/@download").c_str());
         }},
        {"a service folder below a link", usb + "/@database",
         [&] {
             DRAV_SERVICE_INFO serv = Setting(7);
             return DRAVServiceVolumeSet(&serv, (usb + "/@database/mysql").c_str());
         }},
        // Found there already, as the folder state follows links: the service
        // would be linked to it.
        {"a service's folder planted as a link on a volume", "/volume1/@download",
         [] { return DRAVServiceShareCreate("download"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all("/srv/outside");
        WriteFile("/srv/outside/kept", "kept");
        // Mode 0750 differs from the 0755 given to a new service folder, so a mode change made
        // through the link would show up in the check below.
        ASSERT_EQ(0, chmod("/srv/outside", 0750));
        PlantLink("/srv/outside", row.link);
        QLIBCErrSet(0);
        EXPECT_EQ(-1, row.call());
        EXPECT_EQ(DRAV_E_SHARE_PATH, QLIBCErrGet());
        EXPECT_EQ(std::vector<std::string>{"kept"}, ListTree("/srv/outside"));
        EXPECT_EQ(0750u, testsupport::ModeOf("/srv/outside"));
        EXPECT_EQ("/srv/outside", LinkOf(row.link));
        EXPECT_EQ("(none)", LinkOf("/var/services/download")) << "no service linked";
        // Two of the rows plant their link at the same "@database" path, so it has to be free
        // again before the next row.
        ASSERT_EQ(0, unlink(row.link.c_str()));
    }
    // Without the link the folders are made as before.
    DRAV_SERVICE_INFO serv = Setting(4);
    // This is the same call as in the second row with only the link gone, which shows that the
    // link was what caused the refusal.
    EXPECT_EQ(0, DRAVServiceVolumeSet(&serv, (usb + "/@download").c_str()));
    struct stat st = {};
    ASSERT_EQ(0, stat((usb + "/@download").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ(1024u, st.st_uid);
    EXPECT_EQ(100u, st.st_gid);
}

TEST_F(Placement, TheDecisionOnRealVolumes) {
    char vol[52] = "";
    DRAV_SERVICE_INFO download = Setting(4);
    EXPECT_EQ(1, DRAVServiceNewVolumeDecide(&download, vol, sizeof(vol)));
    EXPECT_STREQ("/volume1", vol);
    // An empty directory of the right name is enough to count as the service's data and turns the
    // decision from "/volume1" to "/volume2".
    MakeDirs("/volume2/@download");
    EXPECT_EQ(1, DRAVServiceNewVolumeDecide(&download, vol, sizeof(vol)));
    EXPECT_STREQ("/volume2", vol);
    // The printer's share name finds its spool folder's service.
    EXPECT_EQ(0, DRAVServiceShareCreate("printer"));
    EXPECT_EQ("/volume1/@spool", LinkOf("/var/services/printer"));
    // Linked already: its own volume again, nothing moves.
    WriteFile("/volume1/@spool/job", "queued");
    EXPECT_EQ(0, DRAVServiceShareCreate("printer"));
    EXPECT_EQ("/volume1/@spool", LinkOf("/var/services/printer"));
    EXPECT_TRUE(Exists("/volume1/@spool/job"));
    EXPECT_EQ(-1, DRAVServiceShareCreate("Printer")) << "share names compare case-sensitively";
    EXPECT_EQ(-1, DRAVServiceShareCreate("Photo"));
    // "spool" resembles the folder's name but is not the share name, which is "printer", so no
    // service is found.
    EXPECT_EQ(-1, DRAVServiceShareCreate("spool"));
}

TEST_F(Placement, OnlyTheServicesOwnFolderIsRemoved) {
    MakeDirs("/volume1/@download/keep");
    MakeDirs("/volume1/docs/keep");
    MakeDirs("/volume1/@database/mysql/keep");
    // The order of the rows matters because they share the folders. The refusals come first, while
    // all folders still exist, and the last row relies on the fourth having removed its folder.
    const struct Case {
        int id;
        const char *target;
        int rc = 0, code = 0;
        bool removed = false;
    } cases[] = {
        {.id = 4, .target = "/volume1/docs", .rc = -1, .code = 0x3900},  // not the service's folder
        {.id = 4, .target = "/volume1/@download/keep", .rc = -1, .code = 0x3900},  // below it
        {.id = 7, .target = "/volume1/@download", .rc = -1, .code = 0x3900},  // another service's
        {.id = 4, .target = "/volume1/@download", .removed = true},
        {.id = 7, .target = "/volume1/@database/mysql", .removed = true},
        {.id = 4, .target = "/volume1/@download"},  // gone already: nothing to do
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        DRAV_SERVICE_INFO row = Setting(c.id);
        // Each row re-points the same service link, then reads the settings again so that the
        // target checked is the one just planted.
        PlantLink(c.target, row.linkPath);
        DRAV_SERVICE_INFO serv = Setting(c.id);
        QLIBCErrSet(0);
        EXPECT_EQ(c.rc, DRAVServiceShareRemove(&serv));
        if (c.rc != 0) {
            EXPECT_EQ(c.code, QLIBCErrGet());
            EXPECT_TRUE(Exists(c.target));
        }
        if (c.removed) {
            EXPECT_FALSE(Exists(c.target));
        }
    }
    // A folder of that form off the volumes stays.
    MakeDirs("/tmp/@download/keep");
    // The last part of the path is right for this service, but it does not lie on a volume, so the
    // name alone is not enough to have it removed.
    PlantLink("/tmp/@download", "/var/services/download");
    DRAV_SERVICE_INFO serv = Setting(4);
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVServiceShareRemove(&serv));
    EXPECT_EQ(0x3900, QLIBCErrGet());
    EXPECT_TRUE(Exists("/tmp/@download/keep"));
    EXPECT_EQ(-1, DRAVServiceShareRemove(nullptr));
}

// The folder is removed through the descriptors of a walk without links: a
// link on the way to it (a database folder's "@database") is refused, never
// followed to a directory of that name elsewhere.
TEST_F(Placement, AFolderBelowALinkIsNotRemoved) {
    // The outside directory has a "mysql" folder of its own, so a removal that followed the link
    // would find exactly the name it expects and delete this file.
    WriteFile("/srv/outside/mysql/kept", "kept", 0600);
    PlantLink("/srv/outside", "/volume1/@database");
    DRAV_SERVICE_INFO row = Setting(7);
    PlantLink("/volume1/@database/mysql", row.linkPath);
    DRAV_SERVICE_INFO serv = Setting(7);
    // As text the target is the service's proper folder, so the check that refuses foreign folders
    // has nothing to object to. Only walking the path part by part reveals the link, hence the
    // different error code below.
    ASSERT_STREQ("/volume1/@database/mysql", serv.linkTarget);
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVServiceShareRemove(&serv));
    EXPECT_EQ(DRAV_E_SHARE_PATH, QLIBCErrGet());
    EXPECT_TRUE(
        log.Has(".*:[0-9]+ The path \\[/volume1/@database/mysql\\] passes through a link "
                "or a dot part: refused"));
    EXPECT_EQ((std::vector<std::string>{"mysql", "mysql/kept"}), ListTree("/srv/outside"));
    EXPECT_EQ("/srv/outside", LinkOf("/volume1/@database"));
}

}  // namespace

namespace {

TEST_F(Placement, AServiceShareIsDeletedThroughTheShareCode) {
    // The list given here replaces the one from SetUp, so supportraidcross has to be repeated next
    // to the new key.
    Appliance().Defaults({{"supportraidcross", "yes"}, {"supportphoto", "yes"}});
    testsupport::ShareAccounts();
    // The section is spelled "Photo" while the service's share is "photo", so this also covers
    // finding a share whose stored name differs in case. The docs section is there to show that
    // only one share is deleted.
    WriteFile(kSmbConf,
              "[global]\n\tworkgroup=CORP\n[Photo]\n\tpath=/volume1/Photo\n"
              "\twriteable=yes\n[docs]\n\tpath=/volume1/docs\n");
    (void)unlink("/tmp/.db.dravshare.3810");
    WriteFile("/volume1/Photo/a.jpg", "jpeg");
    MakeDirs("/volume1/docs");
    PlantLink("/volume1/Photo", "/var/services/photo");
    DRAV_SERVICE_INFO photo = Setting(2);
    ASSERT_STREQ("Photo", photo.sharePath) << "the share's stored name";
    // This service's data is a share, so removal has to take its section out of the configuration
    // and drop the service link too.
    EXPECT_EQ(0, DRAVServiceShareRemove(&photo));
    const std::string conf = testsupport::ReadFile(kSmbConf);
    EXPECT_EQ(std::string::npos, conf.find("[Photo]")) << conf;
    EXPECT_NE(std::string::npos, conf.find("[docs]")) << conf;
    DRAVSHARE *pShare = nullptr;
    EXPECT_NE(0, DRAVShareGet("photo", &pShare));
    DRAVShareFree(pShare);
    EXPECT_EQ("(none)", LinkOf("/var/services/photo"));

    // Gone already: the share code cannot find it.
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    // A missing share is an error here, unlike a service's own folder, where a target already gone
    // counts as success. The row still carries the deleted share, since it was read before the
    // first removal.
    EXPECT_EQ(-1, DRAVServiceShareRemove(&photo));
    EXPECT_EQ(0x1400, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*:[0-9]+ \\[[0-9A-F]+\\]DRAVShareGetCaseLess , ShareName=photo"));
}

}  // namespace

namespace {

// A service whose data is a shared folder gets one made through the share set:
// the administrator writes it, or for the camera recordings reads it.
TEST_F(Placement, AServiceShareIsMadeThroughTheShareSet) {
    // Both photo and vigilox are switched on because the test needs one service whose share the
    // administrator writes and one whose share the administrator only reads.
    Appliance().Defaults(
        {{"supportraidcross", "yes"}, {"supportphoto", "yes"}, {"supportvigilox", "yes"}});
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup=CORP\n");
    (void)unlink("/tmp/.db.dravshare.3810");
    // Placing the service is enough: no share exists beforehand, and the call makes the share, its
    // folder and the link together.
    EXPECT_EQ(0, DRAVServiceSet(2, "/volume2"));
    drav::SharePtr photo = ShareNamed("photo");
    ASSERT_TRUE(photo);
    // The status is handed in as its own expected value, so this comparison says nothing about it;
    // the check after it covers the status bits.
    testsupport::ExpectShare({.name = "photo",
                              .comment = "System default shared folder",
                              .path = "/volume2/photo",
                              .noAccess = "",
                              .write = "admin",
                              .read = "",
                              .fType = DRAV_SHARE_FTYPE_RW,
                              .fBrowseable = 1,
                              .status = photo->status},
                             photo.get(), "photo");
    // Masking with the default bits checks that each of them is set while allowing further bits.
    EXPECT_EQ(DRAVShareDefaultStatusGet("photo"),
              photo->status & DRAVShareDefaultStatusGet("photo"));
    EXPECT_TRUE(Exists("/volume2/photo"));
    EXPECT_EQ("/volume2/photo", LinkOf("/var/services/photo"));

    // The share is there already: still success.
    DRAV_SERVICE_INFO serv = Setting(2);
    EXPECT_EQ(0, DRAVServiceVolumeSet(&serv, "/volume2/photo"));
    // Placed again on its volume: the share stays as it is.
    EXPECT_EQ(0, DRAVServiceShareCreate("photo"));
    EXPECT_EQ("/volume2/photo", LinkOf("/var/services/photo"));

    // No data anywhere: the first suitable volume.
    EXPECT_EQ(0, DRAVServiceShareCreate("vigilox"));
    drav::SharePtr rec = ShareNamed("vigilox");
    ASSERT_TRUE(rec);
    testsupport::ExpectShare({.name = "vigilox",
                              .comment = "System default shared folder",
                              .path = "/volume1/vigilox",
                              .noAccess = "",
                              .write = "",
                              .read = "admin",
                              .fType = DRAV_SHARE_FTYPE_RO,
                              .fBrowseable = 1,
                              .status = rec->status},
                             rec.get(), "vigilox");
    EXPECT_EQ("/volume1/vigilox", LinkOf("/var/services/vigilox"));
    const std::string conf = testsupport::ReadFile(kSmbConf);
    // The first share must still be listed after the second was added, so making a share keeps the
    // sections already there.
    EXPECT_NE(std::string::npos, conf.find("[photo]")) << conf;
    EXPECT_NE(std::string::npos, conf.find("[vigilox]")) << conf;
}

}  // namespace

// A database folder that the copy cannot take whole, for a listing that
// fails part way or a folder bound inside it, is not moved: the move fails
// and the old folder keeps every file.
TEST_F(Placement, ADatabaseMoveThatCannotCopyAllKeepsTheOldFolder) {
    MakeDirs("/outside");
    WriteFile("/outside/kept", "outside");
    for (const testsupport::UncopyableCase &c : testsupport::kUncopyable) {
        SCOPED_TRACE(c.what);
        testsupport::PlantTree("/volume1/@database/mysql");
        // The planted link is removed so that it cannot be the reason for a failed copy or a
        // difference between the trees.
        ASSERT_EQ(0, unlink("/volume1/@database/mysql/link"));
        // Gives the folder several entries, so that a listing which breaks off part way would
        // really leave files out.
        for (int i = 0; i < 6; ++i)
            WriteFile("/volume1/@database/mysql/six/f" + std::to_string(i), "row");
        MakeDirs("/volume1/@database/mysql/bound");
        // Taken before the bind mount and compared after the unmount, so the contents of
        // "/outside" appear in neither tree.
        const Tree before = RelativeTree("/volume1/@database/mysql");
        PlantLink("/volume1/@database/mysql", "/var/services/mysql");
        DRAV_SERVICE_INFO serv = Setting(7);
        if (c.bindFolder) {
            ASSERT_EQ(
                0, mount("/outside", "/volume1/@database/mysql/bound", nullptr, MS_BIND, nullptr));
        }
        {
            // The failing listing lives only in this block. It has to be gone before the
            // comparison below, which lists the same folder. In cases that do not ask for it the
            // pointer stays empty.
            std::unique_ptr<testsupport::FailingListing> failing;
            if (c.failListing)
                failing =
                    std::make_unique<testsupport::FailingListing>("/volume1/@database/mysql/six");
            EXPECT_EQ(-1, DRAVServiceVolumeChange(&serv, "/volume2"));
        }
        if (c.bindFolder) {
            // The unmount must come before the clean-up: removing the folder with the bind still
            // in place would delete the files in "/outside".
            ASSERT_EQ(0, umount("/volume1/@database/mysql/bound"));
        }
        EXPECT_EQ("", testsupport::TreeDiff(before, RelativeTree("/volume1/@database/mysql")));
        EXPECT_EQ(std::vector<std::string>{"kept"}, ListTree("/outside"));
        std::filesystem::remove_all("/volume1/@database/mysql");
        // Clears what the failed move may have left on the new volume, so the next case starts
        // without a destination.
        std::filesystem::remove_all("/volume2/@database");
        (void)unlink("/var/services/mysql");
    }
}
