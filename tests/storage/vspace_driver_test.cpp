// The virtual-space layers driven through their real table: the stacking
// order, the operations on one space, the snapshot-origin target through a
// dmsetup stand-in and the flash cache through a stand-in of its library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "drav_raid.h"
#include "drav_space.h"
#include "drav_vspace.h"
#include "support/appliance.h"
#include "storage/vspace/flashcache_abi.h"
#include "support/dmsetup.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/md_fixture.h"
#include "support/space_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Holds one line per space, in the form key="SPACE:device,LAYER:device,REFERENCE:path", with the
// layers between the space and its reference.
constexpr const char *kStatus = "/tmp/vspace_layer.status";
// The stub library logs its calls here, one per line, with the function name first and the
// arguments after tabs.
constexpr const char *kFcCalls = "/tmp/flashcache_stub.calls";
// Settings that the stub library reads: lines such as "Allowed=" give it values, and a function
// name followed by "=-1" makes that function fail.
constexpr const char *kFcState = "/tmp/flashcache_stub.state";

// Builds a layer record by hand, with layer names as keys and devices as values, so a test can set
// up any stack without creating real devices.
qlibc::SzHashPtr Hash(const std::vector<std::pair<const char *, const char *>> &items) {
    qlibc::SzHashPtr h(QLIBCSzHashAlloc(512));
    for (const auto &[k, v] : items) QLIBCSzHashSetValue(qlibc::InOut(h), k, v);
    return h;
}

// A volume on a plain partition: its status key is its path.
SPACE_INFO Volume(const char *path = "/dev/sda3", const char *ref = "/volume3",
                  uint32_t type = DRAV_SPACE_TYPE_VOLUME) {
    // Zeroing leaves the list links, the RAID list and the snapshot-origin device empty, which
    // means a space with no layer loaded yet.
    SPACE_INFO s = {};
    strcpy(s.szPath, path);
    strcpy(s.szDevPath, path);
    strcpy(s.szReference, ref);
    // The layout decides the status key: a partition is keyed by its path, whereas a RAID layout
    // uses the UUID of its array, as the UUID change test shows.
    s.layoutKind = DRAV_SPACE_LAYOUT_PARTITION;
    s.type = type;
    return s;
}

void Appliance() {
    // The qualified name is needed because this helper hides the fixture class of the same name.
    // Both the model defaults and the info file have to enable the features, and a test can later
    // turn the snapshot origin off through the info file alone.
    testsupport::Appliance()
        .Defaults({{"supportsnapshot", "yes"}, {"support_ssd_cache", "yes"}})
        .Info({{"enable_snapshot_origin", "yes"}});
    // The archive copy of the status file is kept in this directory.
    testsupport::MakeDirs("/etc/space");
}

// The library is installed once per test: it stays mapped once opened.
void FlashCacheLibrary(const char *stub = FLASHCACHE_STUB, const std::string &state = "") {
    testsupport::MakeDirs("/lib");
    struct stat st;
    // An existing library is left as it is, since rewriting a mapped file would change code in
    // use. A second call in the same test therefore ignores its stub argument and replaces the
    // state alone.
    if (stat("/lib/libdravflashcache.so", &st) != 0)
        WriteFile("/lib/libdravflashcache.so", ReadFile(stub), 0755);
    // The state is replaced on each call, so the default clears settings from an earlier case. The
    // call log is not touched, and tests that compare it per case must remove it themselves.
    WriteFile(kFcState, state);
}

std::vector<std::string> FcCalls() {
    std::vector<std::string> names;
    // A line without arguments has no tab; find then returns npos and substr keeps the whole line.
    for (const auto &line : testsupport::ReadLines(kFcCalls))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

}  // namespace

TEST(VspaceLoader, SymbolLookups) {
    testsupport::Appliance();
    FlashCacheLibrary();
    // The codes separate the causes: 0x8000 for a library without the symbol, 0x0900 for a library
    // that cannot be opened and 0x0D00 for a missing argument.
    struct Case {
        const char *library;
        const char *symbol;
        bool found;
        int err;
    } cases[] = {
        {"/lib/libdravflashcache.so", "DRAVFlashCacheUnload", true, 0},
        {"/lib/libdravflashcache.so", "NoSuchEntry", false, 0x8000},
        {"/lib/absent.so", "DRAVFlashCacheUnload", false, 0x0900},
        {nullptr, "DRAVFlashCacheUnload", false, 0x0D00},
        {"/lib/libdravflashcache.so", nullptr, false, 0x0D00},
    };
    for (const Case &c : cases) {
        QLIBCErrSetEx(0, "", 0);
        // A null handle makes the lookup open the library itself and hand the handle back, which
        // the caller then has to close.
        void *handle = nullptr;
        void *sym = DRAVSpaceDlSymGet(&handle, c.library, c.symbol);
        EXPECT_EQ(sym != nullptr, c.found) << (c.symbol ? c.symbol : "(null)");
        // A failed look-up hands out no handle.
        EXPECT_EQ(handle != nullptr, c.found);
        if (!c.found) {
            EXPECT_EQ(QLIBCErrGet(), c.err);
        }
        if (c.found) {
            // A set handle serves the next look-up without a library path.
            void *again = handle;
            // With a handle already set, the library path may be null. The handle must stay the
            // same, or the close below would release a different one.
            EXPECT_NE(DRAVSpaceDlSymGet(&handle, nullptr, "DRAVFlashCacheLoad"), nullptr);
            EXPECT_EQ(handle, again);
        }
        // For the failing rows the handle is null here, so closing has to accept that.
        DRAVSpaceDlClose(handle);
    }
    DRAVSpaceDlClose(nullptr);
}

TEST(VspaceDriver, DeviceUnderEachLayerForEveryStack) {
    // Bits: 4 HA, 2 SNAPSHOT_ORG, 1 FCACHE; the device under each layer.
    for (int present = 0; present < 8; ++present) {
        // The space itself is the bottom of each stack and is present in all eight cases.
        auto h = Hash({{"SPACE", "/dev/md2"}});
        if (present & 4) QLIBCSzHashSetValue(qlibc::InOut(h), "HA", "/dev/drbd2");
        if (present & 2) QLIBCSzHashSetValue(qlibc::InOut(h), "SNAPSHOT_ORG", "/dev/mapper/o");
        if (present & 1) QLIBCSzHashSetValue(qlibc::InOut(h), "FCACHE", "/dev/mapper/c");
        // From the bottom up the order is SPACE, HA, SNAPSHOT_ORG, FCACHE, and a layer sits on the
        // nearest one present below it. For present = 5, HA and the cache without an origin, both
        // expected devices are /dev/drbd2.
        const std::string underOrg = (present & 4) ? "/dev/drbd2" : "/dev/md2";
        const std::string underFc = (present & 2) ? "/dev/mapper/o" : underOrg;
        char dev[128];
        // The layer asked about need not be present. This matters for creation, where the device
        // below must be known before the layer exists.
        ASSERT_EQ(VSpaceLayerUnderDevGet(DRAV_VSPACE_LAYER_HA, h.get(), dev, sizeof(dev)), 0);
        EXPECT_STREQ(dev, "/dev/md2") << present;
        ASSERT_EQ(VSpaceLayerUnderDevGet(DRAV_VSPACE_LAYER_SNAPSHOT_ORG, h.get(), dev, sizeof(dev)),
                  0);
        EXPECT_EQ(dev, underOrg) << present;
        ASSERT_EQ(VSpaceLayerUnderDevGet(DRAV_VSPACE_LAYER_FCACHE, h.get(), dev, sizeof(dev)), 0);
        EXPECT_EQ(dev, underFc) << present;
    }
    // An empty value is no layer.
    auto h = Hash({{"SPACE", "/dev/md2"}, {"SNAPSHOT_ORG", ""}});
    char dev[128];
    ASSERT_EQ(VSpaceLayerUnderDevGet(DRAV_VSPACE_LAYER_FCACHE, h.get(), dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "/dev/md2");
    // Without the SPACE entry there is no bottom device to fall back on, so the lookup fails even
    // though HA is recorded.
    auto none = Hash({{"HA", "/dev/drbd2"}});
    EXPECT_EQ(VSpaceLayerUnderDevGet(DRAV_VSPACE_LAYER_HA, none.get(), dev, sizeof(dev)), -1);
}

TEST(VspaceDriver, TableLookups) {
    testsupport::LogCapture log;
    SPACE_INFO s = Volume();
    auto h = Hash({{"SPACE", "/dev/sda3"}});
    char dev[128];
    QLIBCErrSetEx(0, "", 0);
    // The known layers are the bits 1, 2 and 4, so 8 finds no entry in the table and the call
    // fails with its own code.
    EXPECT_EQ(VSpaceLayerCreate(8, "/dev/sda3", &s, nullptr, qlibc::InOut(h), dev, sizeof(dev)),
              -1);
    EXPECT_EQ(QLIBCErrGet(), 0xBC00);
    EXPECT_TRUE(log.Has(".*Not found implementation of 8"));
    EXPECT_STREQ(VSpaceLayerNameGet(DRAV_VSPACE_LAYER_SNAPSHOT_ORG), "SNAPSHOT_ORG");
    EXPECT_EQ(VSpaceLayerNameGet(8), nullptr);
    // The masks combine the layer bits, and a stack resizes unless the cache bit 1 is in it. Mask
    // 6, HA with the origin, can be resized; mask 3, the origin with the cache, cannot.
    struct {
        int mask, resizable;
    } masks[] = {{0, 1}, {4, 1}, {2, 1}, {6, 1}, {1, 0}, {7, 0}, {3, 0}};
    for (const auto &m : masks) EXPECT_EQ(VSpaceLayerIsResizable(m.mask), m.resizable) << m.mask;
    // A change notification to a layer without a change operation is skipped.
    EXPECT_EQ(VSpaceLayerChangeAll(&s, 1, "/volume4", "k", nullptr, DRAV_VSPACE_LAYER_SNAPSHOT_ORG),
              0);
}

TEST(VspaceOps, CanDoMatrix) {
    Appliance();
    SPACE_INFO s = Volume();
    // Without and with a snapshot origin on the space.
    for (bool present : {false, true}) {
        if (present) {
            // The record must be stored under the partition's path, since that is the key by which
            // the space finds its layers.
            auto h = Hash({{"SPACE", "/dev/sda3"},
                           {"SNAPSHOT_ORG", "/dev/mapper/vol3-origin"},
                           {"REFERENCE", "/volume3"}});
            ASSERT_EQ(DRAVVirtualSpaceLayerSet("/dev/sda3", h.get()), 0);
        }
        // Every action asked of the space without a layer type (type 0): its
        // answer and whether layers are around, without and with the layer;
        // a refusal leaves the around untouched (-1) and records its code.
        struct Case {
            int action;
            int result[2];  // [present]
            int around[2];
            int code;  // the code recorded by a refusal; 0: not looked at
        };
        // One row per action.
        // clang-format off
        const Case cases[] = {
            {0, {1, 1}, {1, 1}, 0},
            {1, {1, 1}, {0, 1}, 0},
            {2, {1, 1}, {1, 1}, 0},
            {3, {1, 1}, {0, 1}, 0},
            {4, {0, 0}, {-1, -1}, 0x2000},  // type 0 names no layer there
            {5, {1, 1}, {1, 1}, 0},
            {6, {1, 1}, {0, 1}, 0},
            {7, {1, 1}, {1, 1}, 0},
            {8, {1, 1}, {1, 1}, 0},
            {9, {1, 1}, {0, 1}, 0},
            {10, {1, 1}, {0, 1}, 0},
            {11, {1, 1}, {0, 0}, 0},  // the snapshot origin resizes
            {12, {1, 1}, {0, 0}, 0},
            {13, {0, 0}, {-1, -1}, 0x0D00},  // no such action
        };
        // clang-format on
        for (const Case &c : cases) {
            SCOPED_TRACE("action " + std::to_string(c.action) + (present ? " with" : " without") +
                         " the layer");
            // With -1 as the start value, an answer of 0 can be told from an output that was never
            // written.
            int around = -1;
            QLIBCErrSetEx(0, "", 0);
            // The bool picks the column of the row, 0 without the layer and 1 with it.
            EXPECT_EQ(DRAVVirtualSpaceCanDo(&s, c.action, 0, &around), c.result[present]);
            EXPECT_EQ(around, c.around[present]);
            if (c.code != 0) {
                EXPECT_EQ(QLIBCErrGet(), c.code);
            }
        }
        // The layer itself asked about.
        QLIBCErrSetEx(0, "", 0);
        // Here the answer depends on the record: action 0 for the origin is allowed while the
        // space has none and refused with 0xC000 once it is recorded.
        EXPECT_EQ(DRAVVirtualSpaceCanDo(&s, 0, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr),
                  present ? 0 : 1);
        if (present) {
            EXPECT_EQ(QLIBCErrGet(), 0xC000);
        }
    }
    // A flash cache on the space is a layer that does not resize.
    auto h = Hash({{"SPACE", "/dev/sda3"}, {"FCACHE", "/dev/mapper/c"}, {"REFERENCE", "/volume3"}});
    // Storing under the same key replaces the line with the origin, so the cache is now the
    // space's layer.
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("/dev/sda3", h.get()), 0);
    int around = 0;
    // Action 11 reported nothing around with the origin, but must report 1 with the cache. The
    // call itself still succeeds, so a caller has to look at both the result and the flag.
    EXPECT_EQ(DRAVVirtualSpaceCanDo(&s, 11, 0, &around), 1);
    EXPECT_EQ(around, 1);
    // The snapshot origin refuses a LUN; not supported: 0xD100.
    SPACE_INFO lun = Volume("/dev/sdb3", "/iscsi1", DRAV_SPACE_TYPE_ISCSI_LUN);
    EXPECT_EQ(DRAVVirtualSpaceCanDo(&lun, 0, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr), 0);
    testsupport::Appliance().Info({{"enable_snapshot_origin", "no"}});
    QLIBCErrSetEx(0, "", 0);
    // This volume has no status line, so the refusal must come from the setting and not from a
    // layer that is already there.
    SPACE_INFO other = Volume("/dev/sdc3", "/volume5");
    EXPECT_EQ(DRAVVirtualSpaceCanDo(&other, 0, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), 0xD100);
}

TEST(VspaceOps, DeleteLastLayerDeleteAllAndUuidChange) {
    Appliance();
    testsupport::InstallDmsetup("/dev/null");
    SPACE_INFO s = Volume();
    // Marks the origin as loaded on the space, so that the deletion has a field to clear.
    strcpy(s.szSnapOrgDev, "/dev/mapper/vol3-origin");
    auto h = Hash({{"SPACE", "/dev/sda3"},
                   {"SNAPSHOT_ORG", "/dev/mapper/vol3-origin"},
                   {"REFERENCE", "/volume3"}});
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("/dev/sda3", h.get()), 0);
    char dev[128] = "";
    // The output is the device left on top after the removal. With the origin gone that is the
    // partition itself.
    ASSERT_EQ(DRAVVirtualSpaceDelete(&s, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "/dev/sda3");
    // Removing the last layer keeps the line with its space and reference; DeleteAll is what
    // removes the line.
    EXPECT_EQ(ReadFile(kStatus), "/dev/sda3=\"SPACE:/dev/sda3,REFERENCE:/volume3\"\n");
    EXPECT_STREQ(s.szSnapOrgDev, "");
    ASSERT_EQ(DRAVVirtualSpaceDeleteAll(&s, dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "/dev/sda3");
    EXPECT_EQ(ReadFile(kStatus), "");
    // Without a line: nothing to remove, the space's device.
    ASSERT_EQ(DRAVVirtualSpaceDeleteAll(&s, dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "/dev/sda3");

    // A new RAID UUID moves the line to the new key, in the archive too.
    RAID_INFO *raid = DRAVRaidInfoAlloc();
    strcpy(raid->uuid, "old-uuid");
    strcpy(raid->path, "/dev/md2");
    RAID_LIST *list = nullptr;
    // The list takes the array over. The raw pointer stays valid for the later UUID check until
    // the list is freed at the end of the test.
    ASSERT_EQ(DRAVRaidListPush(&list, raid), 0);
    SPACE_INFO md = Volume("/dev/md2", "/volume1");
    // With a RAID layout the status key is the array's UUID, which is why the record below goes
    // under "old-uuid" and why a UUID change has to move it.
    md.layoutKind = DRAV_SPACE_LAYOUT_RAID;
    md.pRaidList = list;
    auto e = Hash({{"SPACE", "/dev/md2"}, {"FCACHE", "/dev/mapper/c2"}, {"REFERENCE", "/volume1"}});
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("old-uuid", e.get()), 0);
    // The record names a cache layer, and that layer's functions come from this library, so it has
    // to be in place before the change.
    FlashCacheLibrary(FLASHCACHE_STUB);
    const VSPACE_CHANGE_REQ req = {DRAV_VSPACE_CHANGE_RAID_UUID, &md, nullptr, "new-uuid", nullptr};
    testsupport::LogCapture log;
    ASSERT_EQ(DRAVVirtualSpaceChangeAll(&req), 0) << testing::PrintToString(log.Texts());
    const std::string line =
        "new-uuid=\"SPACE:/dev/md2,FCACHE:/dev/mapper/c2,REFERENCE:/volume1\"\n";
    // The old key must be gone and the layers carried over unchanged, in the running status and in
    // the archive alike. The UUID in memory changes too, or later lookups through this space would
    // use the old key.
    EXPECT_EQ(ReadFile(kStatus), line);
    EXPECT_EQ(ReadFile("/etc/space/vspace_layer.conf"), line);
    EXPECT_STREQ(raid->uuid, "new-uuid");
    DRAVRaidListFree(list);
}

TEST(SnapshotOrigin, TargetNames) {
    // The name comes from the volume number, so "/volume3" becomes "vol3-origin". Number 0, a
    // reference that is no volume and null have no target, and both functions return null for
    // them.
    struct {
        const char *ref, *name, *path;
    } cases[] = {{"/volume3", "vol3-origin", "/dev/mapper/vol3-origin"},
                 {"/volume12", "vol12-origin", "/dev/mapper/vol12-origin"},
                 {"/volume0", nullptr, nullptr},
                 {"@storage_pool", nullptr, nullptr},
                 {nullptr, nullptr, nullptr}};
    for (const auto &c : cases) {
        // Both functions return allocated strings that the caller has to free.
        qlibc::MallocPtr<char> name(SnapshotOriginNameGet(c.ref));
        qlibc::MallocPtr<char> path(SnapshotOriginPathGet(c.ref));
        EXPECT_EQ(name != nullptr ? std::string(name.get()) : "", c.name ? c.name : "");
        EXPECT_EQ(path != nullptr ? std::string(path.get()) : "", c.path ? c.path : "");
    }
    testsupport::Appliance();
    testsupport::InstallDmsetup("/dev/null");
    char buf[128];
    // No target name can be made from "/volume0", so the creation fails before dmsetup is run.
    EXPECT_EQ(SnapshotOriginDmCreate("/dev/null", "/volume0", buf, sizeof(buf)), -1);
    EXPECT_TRUE(testsupport::Appliance::Calls().empty());
}

TEST(SnapshotOrigin, CreateAndResizeThroughDmsetup) {
    testsupport::Appliance();
    // The 8 MiB device has 8 * 1024 * 1024 / 512 = 16384 sectors, which is the length expected in
    // the dmsetup table below.
    testsupport::LoopDevice loop("/dev/sda3", 8, "");
    // Loop devices need kernel support and privileges, so a machine without them skips the test.
    if (!loop.Ok()) GTEST_SKIP() << loop.Reason();
    testsupport::InstallDmsetup(loop.Loop());
    SPACE_INFO s = Volume();
    ASSERT_EQ(SnapshotOriginLoad(&s, "/dev/sda3"), 0);
    EXPECT_STREQ(s.szSnapOrgDev, "/dev/mapper/vol3-origin");
    struct stat st;
    ASSERT_EQ(stat("/dev/mapper/vol3-origin", &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    // The device reaches dmsetup as one word, the table on its input.
    EXPECT_EQ(ReadFile(testsupport::kDmsetupTables),
              "create vol3-origin\t0 16384 snapshot-origin /dev/sda3\n");
    auto calls = testsupport::Appliance::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/sbin/dmsetup", "create", "vol3-origin"}));
    // Loaded again: the record has its target already.
    ASSERT_EQ(SnapshotOriginLoad(&s, "/dev/sda3"), 0);
    EXPECT_EQ(testsupport::Appliance::Calls().size(), 1u);

    // A failing reload: no suspend or resume.
    WriteFile(testsupport::kDmsetupFail, "reload\n");
    // A resize first loads a new table. If that fails, the target must keep running on its old
    // table, so it is not suspended.
    EXPECT_EQ(SnapshotOriginResize(&s, "/dev/sda3"), -1);
    calls = testsupport::Appliance::Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][1], "reload");
    WriteFile(testsupport::kDmsetupFail, "");
    ASSERT_EQ(SnapshotOriginResize(&s, "/dev/sda3"), 0);
    calls = testsupport::Appliance::Calls();
    // The log is cumulative: one create, one failed reload and the three calls of this resize make
    // 5.
    ASSERT_EQ(calls.size(), 5u);
    // Device mapper keeps a reloaded table inactive until the device is resumed, so the order has
    // to be reload, suspend, resume.
    EXPECT_EQ(calls[2][1], "reload");
    EXPECT_EQ(calls[3][1], "suspend");
    EXPECT_EQ(calls[4][1], "resume");
    // Another volume's target is not removed.
    EXPECT_EQ(SnapshotOriginDmRemove("/volume3", "/dev/mapper/vol4-origin"), -1);
    ASSERT_EQ(SnapshotOriginUnload(&s), 0);
    EXPECT_STREQ(s.szSnapOrgDev, "");
    EXPECT_NE(stat("/dev/mapper/vol3-origin", &st), 0);
    // Without a target: nothing to resize.
    const size_t before = testsupport::Appliance::Calls().size();
    EXPECT_EQ(SnapshotOriginResize(&s, "/dev/sda3"), 0);
    EXPECT_EQ(testsupport::Appliance::Calls().size(), before);
}

TEST(SnapshotOrigin, InitOncePerMarker) {
    testsupport::Appliance();
    testsupport::MakeDirs("/dev/mapper");
    // A plain file is enough here, since the test looks only at whether the entry still exists.
    WriteFile("/dev/mapper/vol1-origin", "");
    // The first run removes the origin entry left in /dev/mapper and creates the marker file.
    ASSERT_EQ(SnapshotOriginInit(), 0);
    struct stat st;
    EXPECT_NE(stat("/dev/mapper/vol1-origin", &st), 0);
    EXPECT_EQ(stat("/tmp/snap-origin-module-init", &st), 0);
    WriteFile("/dev/mapper/vol2-origin", "");
    // With the marker present the second run does no cleanup. Otherwise a later call could remove
    // targets that are in use.
    ASSERT_EQ(SnapshotOriginInit(), 0);
    EXPECT_EQ(stat("/dev/mapper/vol2-origin", &st), 0);
}

TEST(VspaceOps, OriginUnderCacheUnloadsCacheFirstAndStopsAtFailedReload) {
    Appliance();
    testsupport::LoopDevice loop("/dev/sda3", 8, "");
    if (!loop.Ok()) GTEST_SKIP() << loop.Reason();
    testsupport::InstallDmsetup(loop.Loop());
    // The cache's configuration names an SSD space this appliance lacks, so
    // the cache cannot come back on the new origin.
    FlashCacheLibrary(FLASHCACHE_STUB);
    // The entry ties cache c1 to the partition and to the SSD space "ssd-uuid". No space map is
    // written with that UUID, so the reload has nothing to build on.
    WriteFile("/tmp/flashcache_stub.conf", "c1|ssd-uuid|/dev/sda3|/volume3||0|1|1\n");
    SPACE_INFO s = Volume();
    auto h =
        Hash({{"SPACE", "/dev/sda3"}, {"FCACHE", "/dev/mapper/c1"}, {"REFERENCE", "/volume3"}});
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("/dev/sda3", h.get()), 0);
    char dev[128] = "";
    // The origin belongs below the cache in the stack, so the cache has to be unloaded, the origin
    // made and the cache loaded again. The last step fails here, and the whole call reports it.
    EXPECT_EQ(DRAVVirtualSpaceCreate(&s, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr, dev, sizeof(dev)),
              -1);
    // The cache came off before the origin was made on the space's device.
    auto fc = FcCalls();
    auto at = std::find(fc.begin(), fc.end(), "DRAVFlashCacheUnload");
    ASSERT_NE(at, fc.end());
    auto calls = testsupport::Appliance::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0][1], "create");
    EXPECT_EQ(ReadFile(testsupport::kDmsetupTables),
              "create vol3-origin\t0 16384 snapshot-origin /dev/sda3\n");
    // The origin is recorded; the cache, not reloaded, is still named.
    EXPECT_EQ(ReadFile(kStatus),
              "/dev/sda3=\"SPACE:/dev/sda3,SNAPSHOT_ORG:/dev/mapper/vol3-origin,"
              "FCACHE:/dev/mapper/c1,REFERENCE:/volume3\"\n");
}

TEST(SsdCache, SizeFollowsMemoryAndSettings) {
    Appliance();
    // MemAvailable on the third line, as newer kernels write it.
    auto meminfo = [](unsigned long totalKiB, unsigned long freeKiB) {
        WriteFile("/tmp/meminfo", "MemTotal: " + std::to_string(totalKiB) +
                                      " kB\nMemFree: " + std::to_string(freeKiB) +
                                      " kB\nMemAvailable: 1 kB\nBuffers: 0 kB\nCached: 0 kB\n");
    };
    meminfo(2097152, 1048576);
    // A bind mount follows the file itself, so later cases change what /proc/meminfo shows by
    // rewriting /tmp/meminfo in place. Mounting needs privileges, hence the skip.
    if (mount("/tmp/meminfo", "/proc/meminfo", nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind over /proc/meminfo";
    // The 7s differ from the zeros in the file, so a value that was not written would show. The
    // fixture has MemAvailable before Buffers, which means fields must be found by name and not by
    // line position.
    uint32_t total = 0, freeKiB = 0, buffers = 7, cached = 7;
    ASSERT_EQ(DRAVSystemMemInfoGet(&total, &freeKiB, &buffers, &cached), 0);
    EXPECT_EQ(total, 2097152u);
    EXPECT_EQ(freeKiB, 1048576u);
    EXPECT_EQ(buffers, 0u);
    // 21474836480 bytes are 20 GiB. Used up completely they leave 0; 153600 KiB are 150 MiB of
    // free memory, too little for a cache; and 8589934592 bytes are 8 GiB, under the minimum.
    struct Case {
        unsigned long freeKiB;
        const char *state;
        uint64_t size;
        int fits;
    } cases[] = {
        {1048576, "Allowed=21474836480\n", 21474836480ULL, 1},
        {1048576, "Allowed=21474836480\nUsed=21474836480\n", 0, 0},
        {153600, "Allowed=21474836480\n", 0, 0},  // 150 MiB free
        {1048576, "Allowed=8589934592\n", 0, 0},  // below the 10 GiB minimum
    };
    for (const Case &c : cases) {
        meminfo(2097152, c.freeKiB);
        FlashCacheLibrary(FLASHCACHE_STUB, c.state);
        uint64_t size = 1;
        int fits = -1;
        // A cache that does not fit is a valid answer, not a failure: the call returns 0 and
        // reports it through the size and the flag.
        ASSERT_EQ(DRAVSpaceSSDCacheSizeEvaluate(&size, &fits), 0) << c.state;
        EXPECT_EQ(size, c.size) << c.state;
        EXPECT_EQ(fits, c.fits) << c.state;
        // 2 GiB of memory over the default factor 4.
        EXPECT_EQ(testsupport::ReadLines(kFcCalls).at(0),
                  "DRAVFlashCacheCountByMemSize\t536870912\t4096\t0\t0");
        unlink(kFcCalls);
    }
    // The mount has to be taken away, as it would otherwise hide the real file from whatever runs
    // afterwards.
    umount("/proc/meminfo");
    // The machine's own file reads too.
    ASSERT_EQ(DRAVSystemMemInfoGet(&total, &freeKiB, &buffers, &cached), 0);
    EXPECT_GT(total, 0u);
}

TEST(SsdCache, MissingEntryPointFails) {
    Appliance();
    // This stub lacks the counting function. It gets installed because no library is there yet at
    // this point of the test.
    FlashCacheLibrary(FLASHCACHE_STUB_NO_COUNT, "Allowed=21474836480\n");
    testsupport::LogCapture log;
    uint64_t size = 0;
    int fits = 0;
    QLIBCErrSetEx(0, "", 0);
    // A missing function is a real failure with -1, unlike a cache that merely does not fit, which
    // returns 0. The code is the one the loader sets for an unknown symbol.
    EXPECT_EQ(DRAVSpaceSSDCacheSizeEvaluate(&size, &fits), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x8000);
    EXPECT_TRUE(
        log.Has(".*Failed to dlopen \\[DRAVFlashCacheCountByMemSize\\] of "
                "\\[/lib/libdravflashcache.so\\]"));
}

TEST(FlashCache, CreateWithoutConfigurationRecordsNoCache) {
    Appliance();
    FlashCacheLibrary(FLASHCACHE_STUB);
    SPACE_INFO s = Volume();
    auto h = Hash({{"SPACE", "/dev/sda3"}});
    // Starting from "x" shows that the creation empties the output and does not just leave it
    // alone.
    char dev[128] = "x";
    // Without a configuration there is no cache to make. That counts as success with an empty
    // device, so building the rest of a stack can go on.
    ASSERT_EQ(VSpaceLayerCreate(DRAV_VSPACE_LAYER_FCACHE, "/dev/sda3", &s, nullptr, qlibc::InOut(h),
                                dev, sizeof(dev)),
              0);
    EXPECT_STREQ(dev, "");
    int mask = -1;
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("/dev/sda3", h.get()), 0);
    ASSERT_EQ(DRAVVirtualSpaceLayerNumGet(&s, &mask), 0);
    // Whatever the creation left in the record must not count as a layer, hence a mask of 0.
    EXPECT_EQ(mask, 0);
    // Can do: no configuration refuses create and load, a request to create is allowed.
    const VSPACE_LAYER_OPS *fc = VSpaceImplGet(DRAV_VSPACE_LAYER_FCACHE);
    ASSERT_NE(fc, nullptr);
    // Passed by address as a configuration that is present; the answers below differ by whether
    // this pointer is null.
    int conf = 0;
    // Types 1 and 2 can carry a cache, while 4 and 8 are refused even with a configuration. Action
    // 4 needs a configuration, action 3 is allowed without one, and fCreate lifts the need for one
    // at action 0.
    struct {
        int spaceType;
        void *conf = nullptr;
        int action = 0, fCreate = 0, want = 0;
    } cases[] = {{.spaceType = 1},
                 {.spaceType = 1, .conf = &conf, .want = 1},
                 {.spaceType = 2, .action = 2},
                 {.spaceType = 1, .fCreate = 1, .want = 1},
                 {.spaceType = 1, .action = 3, .want = 1},
                 {.spaceType = 4, .conf = &conf, .fCreate = 1},
                 {.spaceType = 8, .conf = &conf, .action = 2},
                 {.spaceType = 2, .action = 4},
                 {.spaceType = 2, .conf = &conf, .action = 4, .want = 1}};
    for (const auto &c : cases) {
        const VSPACE_LAYER_CANDO ask = {c.spaceType, c.conf, c.action, c.fCreate};
        EXPECT_EQ(fc->fnLayerCanDo(&ask), c.want) << c.spaceType << " " << c.action;
    }
}

TEST(FlashCache, DeleteInWriteBackModeOrderAndFailures) {
    Appliance();
    SPACE_INFO s = Volume();
    const VSPACE_LAYER_OPS *fc = VSpaceImplGet(DRAV_VSPACE_LAYER_FCACHE);
    // Names the cache device, the space and the device below the cache, in that order.
    const VSPACE_LAYER_PARAM req = {"/dev/mapper/c1", &s, "/dev/sda3"};
    // One library call fails in each row, and the expected list ends there, so a later step never
    // runs on a cache whose earlier step failed. The status is freed at the end in all four rows,
    // even when getting it failed.
    struct Case {
        const char *failing;
        std::vector<std::string> calls;
    } cases[] = {
        {"DRAVFlashCacheDoSysctls=-1",
         {"DRAVFlashCacheStatGet", "DRAVFlashCacheDoSysctls", "DRAVFlashCacheStatFree"}},
        {"DRAVFlashCacheUnload=-1",
         {"DRAVFlashCacheStatGet", "DRAVFlashCacheDoSysctls", "DRAVFlashCacheUnload",
          "DRAVFlashCacheStatFree"}},
        {"DRAVFlashCacheDestroy=-1",
         {"DRAVFlashCacheStatGet", "DRAVFlashCacheDoSysctls", "DRAVFlashCacheUnload",
          "DRAVFlashCacheDestroy", "DRAVFlashCacheStatFree"}},
        {"DRAVFlashCacheStatGet=-1", {"DRAVFlashCacheStatGet", "DRAVFlashCacheStatFree"}},
    };
    for (const Case &c : cases) {
        FlashCacheLibrary(FLASHCACHE_STUB,
                          std::string("Stat=/dev/mapper/c1|/dev/md3|c1|1\n") + c.failing + "\n");
        // The log must be empty before the deletion, because the comparison covers the whole
        // sequence of calls.
        unlink(kFcCalls);
        EXPECT_EQ(fc->fnLayerDelete(&req), -1) << c.failing;
        EXPECT_EQ(FcCalls(), c.calls) << c.failing;
    }
}

TEST(SsdCache, FreeNamesSkipConfiguredCaches) {
    Appliance();
    FlashCacheLibrary(FLASHCACHE_STUB);
    WriteFile("/tmp/flashcache_stub.conf",
              "ssd_1|u1|s1|/volume1||0|1|1\nssd_3|u3|s3|/volume2||0|1|1\n");
    qlibc::SzListPtr list(QLIBCSzListAlloc(128));
    // Free names are taken from the lowest number up, filling gaps: with 1 and 3 configured,
    // asking for three gives 2, 4 and 5.
    ASSERT_EQ(DRAVSpacePathUnusedGet(DRAV_SPACE_UNUSED_SSD_CACHE, 3, qlibc::InOut(list)), 0);
    std::vector<std::string> names;
    for (int i = 0; i < list->nItem; ++i) names.emplace_back(QLIBCSzListGet(list.get(), i));
    EXPECT_EQ(names, (std::vector<std::string>{"ssd_2", "ssd_4", "ssd_5"}));
}

TEST(SpaceDelete, ListSplitAndCacheSettingsOfAPool) {
    SPACE_INFO a = Volume("/dev/md2"), b = Volume("/dev/md3"), c = Volume("/dev/md4");
    // The chain a, b, c lives on the stack, so splitting must only relink the nodes and not free
    // them.
    a.pNext = &b;
    b.pNext = &c;
    SPACE_INFO *head = &a;
    SPACE_INFO stranger = Volume("/dev/md9");
    // A space that is not in the list gives null and leaves the links alone, which the next splits
    // depend on.
    EXPECT_EQ(DRAVSpaceSplitFromList(&head, &stranger), nullptr);
    // Taking out a middle node joins its neighbours and clears its own link, so the result can be
    // used as a list of one.
    EXPECT_EQ(DRAVSpaceSplitFromList(&head, &b), &b);
    EXPECT_EQ(b.pNext, nullptr);
    EXPECT_EQ(a.pNext, &c);
    // Removing the first node has to move the head, which is why the function takes the address of
    // the head pointer.
    EXPECT_EQ(DRAVSpaceSplitFromList(&head, &a), &a);
    EXPECT_EQ(head, &c);
    EXPECT_EQ(DRAVSpaceSplitFromList(nullptr, &a), nullptr);
    // A pool keeps no cache settings of its own: nothing to do.
    SPACE_INFO pool = Volume("/dev/vg1", "", DRAV_SPACE_TYPE_POOL);
    EXPECT_EQ(DRAVSpaceCacheInfoDelete(&pool), 0);
    EXPECT_EQ(DRAVSpaceCacheInfoDelete(nullptr), -1);
    EXPECT_EQ(SpaceDeleteByInfo(nullptr), -1);
    // Type 32 is not a type the deletion handles, so it is refused instead of being treated as a
    // volume.
    SPACE_INFO odd = Volume("/dev/md5", "/volume5", 32);
    EXPECT_EQ(SpaceDeleteByInfo(&odd), -1);
}

namespace {

std::string InfoValue(const char *key) {
    // The buffer starts empty, so a key that is not found compares as an empty string.
    char value[64] = "";
    QLIBCFileGetKeyValue("/etc/dravinfo.conf", key, value, sizeof(value), 0);
    return value;
}

// Volumes on running arrays that the map names, one per reference.
void VolumesMap(const std::vector<std::string> &refs) {
    std::string body;
    int md = 2;
    for (const auto &ref : refs) {
        // Arrays start at md2, and the member's letter follows the number: 'a' + 2 gives sdc3 for
        // md2, then sdd3 for md3. No partition is shared between arrays.
        testsupport::WriteMdArray(testsupport::Mirror(md, {"sd" + std::string(1, 'a' + md) + "3"}));
        const std::string dev = "/dev/md" + std::to_string(md++);
        // The UUID is built from the device name without "/dev/", so /dev/md2 becomes "u-md2" and
        // differs for each space.
        body += "<space path=\"" + dev + "\" reference=\"" + ref + "\"><device><raid path=\"" +
                dev + "\" uuid=\"u-" + dev.substr(5) +
                "\" level=\"raid1\" version=\"1.2\"/></device><reference><volume path=\"" + ref +
                "\" dev_path=\"" + dev + "\"/></reference></space>\n";
    }
    testsupport::WriteSpaceMap("<?xml version=\"1.0\"?>\n<spaces>\n" + body + "</spaces>\n");
}

}  // namespace

TEST(SnapshotOrigin, EnableAllWithoutVolumesAndWithEveryVolumeFailing) {
    Appliance();
    testsupport::InstallDmsetup("/dev/null");
    // Starting from "no" makes the later "yes" a change that the call itself made.
    testsupport::Appliance().Info({{"enable_snapshot_origin", "no"}});
    // No volumes: nothing failed, the setting stays on.
    ASSERT_EQ(DRAVSpaceSnapshotOriginEnableAll(), 0);
    EXPECT_EQ(InfoValue("enable_snapshot_origin"), "yes");
    EXPECT_TRUE(testsupport::Appliance::Calls().empty());

    // Every creation fails: the setting goes back to "no".
    VolumesMap({"/volume1", "/volume2"});
    WriteFile(testsupport::kDmsetupFail, "create\n");
    testsupport::LogCapture log;
    // The setting falls back because no volume got an origin; leaving it at "yes" would announce a
    // feature that is not in use.
    EXPECT_EQ(DRAVSpaceSnapshotOriginEnableAll(), -1);
    EXPECT_EQ(InfoValue("enable_snapshot_origin"), "no");
    EXPECT_TRUE(log.Has(".*failed to create snapshot-origin on \\[/volume1\\].*"));
    EXPECT_TRUE(log.Has(".*failed to create snapshot-origin on \\[/volume2\\].*"));
    // The failure on the first volume must not stop the loop, so the second one is tried as well.
    EXPECT_EQ(testsupport::Appliance::Calls().size(), 2u) << "one create per volume";

    // One of them succeeding is enough.
    WriteFile(testsupport::kDmsetupFail, "");
    // "/volume0" has no valid target name and fails on its own, while "/volume2" succeeds. A
    // partial success keeps the setting on.
    VolumesMap({"/volume0", "/volume2"});
    EXPECT_EQ(DRAVSpaceSnapshotOriginEnableAll(), 0);
    EXPECT_EQ(InfoValue("enable_snapshot_origin"), "yes");
}

namespace {

// A model with SSD caches and internal disks a to f, and its cap on a cache.
void SsdModel(const char *szCap = nullptr) {
    testsupport::KeyValues keys = {{"support_ssd_cache", "yes"},
                                   {"supportraid", "yes"},
                                   {"internalportcfg", "0x3F"},
                                   {"esataportcfg", "0x0"},
                                   {"usbportcfg", "0x300"}};
    // The key is added only when a cap is given, so a model without a cap has no entry at all
    // instead of a zero or an empty one.
    if (szCap != nullptr) keys.push_back({"max_cache_gb", szCap});
    testsupport::Appliance().Defaults(keys);
}

// An SSD-cache space on md4 (sde3, sdf3) whose UUID the configuration names,
// and 2 GiB of memory with 1 GiB free bound over "/proc/meminfo".
bool SsdSpaceAndMemory(bool crashed) {
    SsdModel();
    testsupport::InstallGetKeyValue();
    testsupport::MdArray md4 = testsupport::Mirror(4, {"sde3", "sdf3"});
    if (crashed) {
        // A RAID 0 that lost a member.
        md4.kernelLevel = 0;
        md4.members[1].state = "faulty";
    }
    md4.bytes = 40ULL << 30;
    testsupport::WriteMdArray(md4);
    testsupport::WriteSpaceMap(
        "<?xml version=\"1.0\"?>\n<spaces><space path=\"/dev/md4\" reference=\"@ssd_cache\">"
        "<device><raid path=\"/dev/md4\" uuid=\"ssd-uuid\" level=\"raid1\" version=\"1.2\"/>"
        "</device></space></spaces>\n");
    WriteFile("/tmp/meminfo", "MemTotal: 2097152 kB\nMemFree: 1048576 kB\nBuffers: 0 kB\n");
    // False means the bind was refused and the test has to skip. After true, the caller must
    // unmount /proc/meminfo when it is done.
    return mount("/tmp/meminfo", "/proc/meminfo", nullptr, MS_BIND, nullptr) == 0;
}

DRAV_FLASHCACHE_CONF CacheConf() {
    // Zeroing leaves the flags and the disk locations empty, and a test sets those it needs. The
    // space UUID is the partition path, because that is the status key of the default Volume().
    DRAV_FLASHCACHE_CONF conf = {};
    strcpy(conf.szCacheName, "c1");
    strcpy(conf.szCacheSpaceUUID, "ssd-uuid");
    strcpy(conf.szSpaceUUID, "/dev/sda3");
    strcpy(conf.szReference, "/volume3");
    return conf;
}

}  // namespace

TEST(FlashCache, LoadWithACrashedSsdArrayStoresLocationsThenFails) {
    Appliance();
    if (!SsdSpaceAndMemory(true)) GTEST_SKIP() << "cannot bind over /proc/meminfo";
    FlashCacheLibrary(FLASHCACHE_STUB);
    DRAV_FLASHCACHE_CONF conf = CacheConf();
    // The cache starts out as usable, so the value 0 stored by the failed load is a change the
    // load made.
    conf.fUsable = 1;
    conf.fExists = 1;
    SPACE_INFO s = Volume();
    const VSPACE_LAYER_PARAM req = {"/dev/sda3", &s, &conf};
    const VSPACE_LAYER_OPS *fc = VSpaceImplGet(DRAV_VSPACE_LAYER_FCACHE);
    testsupport::LogCapture log;
    char dev[128] = "";
    // The member locations are stored before the crash check ends the load, so the configuration
    // is updated even though the call fails.
    EXPECT_EQ(fc->fnLayerLoad(&req, dev), -1);
    EXPECT_TRUE(log.Has(".*SSD cache crashed, skip loading"))
        << testing::PrintToString(log.Texts());
    // The members' locations (container 0, disks 6 and 5), the cache unusable;
    // nothing loaded or made.
    EXPECT_EQ(testsupport::ReadLines(kFcCalls),
              (std::vector<std::string>{
                  "DRAVFlashCacheConfigSet\tc1\tssd-uuid\t/dev/sda3\t/volume3\t0-6,0-5\t0"}));
    EXPECT_EQ(ReadFile("/tmp/flashcache_stub.conf"),
              "c1|ssd-uuid|/dev/sda3|/volume3|0-6,0-5|0|0|1\n");
    umount("/proc/meminfo");
}

TEST(FlashCache, CacheSizeIsTheSmallestOfFourSources) {
    Appliance();
    if (!SsdSpaceAndMemory(false)) GTEST_SKIP() << "cannot bind over /proc/meminfo";
    FlashCacheLibrary(FLASHCACHE_STUB);
    // The library takes the cache size in KiB, so 1 GiB counts as 1048576 units.
    constexpr uint64_t GiB = 1ULL << 30, KiBPerGiB = 1ULL << 20;
    // The sources are the device, the SSD space, the model's cap and the memory allowance. In the
    // first row they are 20, 40, 30 and 50 GiB, so the cache gets 20 GiB, or 20971520 KiB. A
    // missing cap or a failing memory count just drops out of the comparison, but an unreadable
    // device or SSD size, or an allowance of 8 GiB, means no cache.
    struct Row {
        const char *cap = nullptr;  // "max_cache_gb", or nullptr for none
        uint64_t dev = 0, ssd = 0;  // bytes; 0: the size cannot be read
        const char *memory;         // the library's state: allowed bytes, or a failing count
        int64_t kib;                // -1: no cache is made
    } rows[] = {
        {.cap = "30",
         .dev = 20 * GiB,
         .ssd = 40 * GiB,
         .memory = "Allowed=53687091200\n",
         .kib = 20 * KiBPerGiB},  // the device
        {.cap = "30",
         .dev = 60 * GiB,
         .ssd = 25 * GiB,
         .memory = "Allowed=53687091200\n",
         .kib = 25 * KiBPerGiB},  // the SSD space
        {.cap = "12",
         .dev = 60 * GiB,
         .ssd = 40 * GiB,
         .memory = "Allowed=53687091200\n",
         .kib = 12 * KiBPerGiB},  // the model's cap
        {.cap = "30",
         .dev = 60 * GiB,
         .ssd = 40 * GiB,
         .memory = "Allowed=16106127360\n",
         .kib = 15 * KiBPerGiB},  // memory
        {.dev = 60 * GiB,
         .ssd = 40 * GiB,
         .memory = "Allowed=53687091200\n",
         .kib = 40 * KiBPerGiB},
        {.cap = "30",
         .dev = 60 * GiB,
         .ssd = 40 * GiB,
         .memory = "DRAVFlashCacheCountByMemSize=-1\n",
         .kib = 30 * KiBPerGiB},
        {.cap = "30", .ssd = 40 * GiB, .memory = "Allowed=53687091200\n", .kib = -1},
        {.cap = "30", .dev = 60 * GiB, .memory = "Allowed=53687091200\n", .kib = -1},
        {.cap = "30",
         .dev = 60 * GiB,
         .ssd = 40 * GiB,
         .memory = "Allowed=8589934592\n",
         .kib = -1},  // memory allows none
    };
    const VSPACE_LAYER_OPS *fc = VSpaceImplGet(DRAV_VSPACE_LAYER_FCACHE);
    DRAV_FLASHCACHE_CONF conf = CacheConf();
    SPACE_INFO s = Volume();
    for (const Row &r : rows) {
        const std::string what = std::string(r.cap ? r.cap : "-") + " " + std::to_string(r.dev) +
                                 " " + std::to_string(r.ssd) + " " + r.memory;
        SsdModel(r.cap);
        testsupport::AddBlockDevice("/dev/sda3", r.dev);
        // Deleting the size file makes the size unreadable, which is a different case from a
        // device that reports zero bytes.
        if (r.dev == 0) unlink("/.machine-fixture/md/sda3/size");
        testsupport::AddBlockDevice("/dev/md4", r.ssd);
        if (r.ssd == 0) unlink("/.machine-fixture/md/md4/size");
        FlashCacheLibrary(FLASHCACHE_STUB, r.memory);
        // Each row looks at its own calls, so the log of the row before has to go.
        unlink(kFcCalls);
        const VSPACE_LAYER_PARAM req = {"/dev/sda3", &s, &conf};
        char dev[128] = "";
        const int rc = fc->fnLayerCreate(&req, dev);
        std::vector<std::string> made;
        // The tab in the prefix limits the match to this exact function name.
        for (const auto &line : testsupport::ReadLines(kFcCalls))
            if (line.rfind("DRAVFlashCacheCreate\t", 0) == 0) made.push_back(line);
        if (r.kib < 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_TRUE(made.empty()) << what;
            continue;
        }
        EXPECT_EQ(rc, 0) << what;
        // Exactly one creation is expected, with the SSD space first, then the device being
        // cached, then the chosen size in KiB.
        EXPECT_EQ(made, (std::vector<std::string>{"DRAVFlashCacheCreate\t/dev/md4\t/dev/sda3\t" +
                                                  std::to_string(r.kib)}))
            << what;
    }
    umount("/proc/meminfo");
}

namespace {

// md0 and md1 through the mdadm stand-in, so that removals change them.
void SystemArrays(const std::vector<const char *> &root, const std::vector<const char *> &swap) {
    for (int md : {0, 1}) {
        qlibc::SzListPtr list(QLIBCSzListAlloc(512));
        for (const char *d : md == 0 ? root : swap) QLIBCSzListPush(qlibc::InOut(list), d);
        const std::string path = "/dev/md" + std::to_string(md);
        // The array is created with two slots. The word "missing" in place of a device leaves one
        // of them empty, as mdadm does, which gives an array with a single active member.
        RAID_CREATE_SPEC req = {path.c_str(), nullptr, DRAV_RAID_LEVEL_1, 0, 2, 0, list.get(), 1};
        // A fatal assertion in a helper ends only the helper, so the calling test goes on and its
        // own member checks would fail next.
        ASSERT_EQ(DRAVRaidCreate(&req), 0) << path;
    }
}

std::vector<std::string> Members(const char *md) {
    RAID_INFO *raw = nullptr;
    std::vector<std::string> out;
    // Anything but a found array returns an empty list, which cannot match the members expected by
    // the test.
    if (DRAVRaidInfoGet(md, &raw) != 1) return out;
    // Only members in sync are collected, so empty slots and removed disks do not appear.
    for (const RAID_DISK *d = raw->disks; d != nullptr; d = d->next)
        if (d->state & DRAV_RAID_DISK_IN_SYNC) out.push_back(d->path);
    DRAVRaidInfoFree(raw);
    // Sorting makes the comparison independent of the order in which the array reports its
    // members.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(SsdCache, DiskPreparationKeepsTheSystemArraysAlive) {
    testsupport::Appliance().Defaults(
        {{"supportraid", "yes"}, {"internalportcfg", "0xF"}, {"support_config_swap", "no"}});
    testsupport::InstallGetKeyValue();
    testsupport::InstallMdadm();
    testsupport::CoverSysBlock();
    testsupport::MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/ms-per-second", "1");
    WriteFile("/sbin/sfdisk", ReadFile(SFDISK_STANDIN), 0755);
    testsupport::MakeDirs("/tmp/sfdisk-state");
    // The columns are number, start, length in sectors and type. Partition 1 covers 256 + 4980480
    // = 4980736, where partition 2 begins; type 253 is 0xFD.
    const std::string layout = "1 256 4980480 253\n2 4980736 4194304 253\n3 9437184 1000000 253\n";
    for (const char *d : {"sda", "sdb", "sdc"}) {
        WriteFile(std::string("/dev/") + d, std::string(512, '\0'));
        WriteFile(std::string("/tmp/sfdisk-state/") + d, layout);
    }
    testsupport::LogCapture log;
    qlibc::SzListPtr disks(QLIBCSzListAlloc(512));
    QLIBSZLIST *parts = nullptr;

    // The last active member of md0: refused, nothing changed.
    SystemArrays({"/dev/sda1", "missing"}, {"/dev/sda2", "/dev/sdb2"});
    QLIBCSzListPush(qlibc::InOut(disks), "/dev/sda");
    // Counted after the arrays were created, so that only calls made by the disk preparation can
    // change the number.
    size_t before = testsupport::Appliance::Calls().size();
    EXPECT_EQ(DRAVSpaceSSDCacheDiskInit(disks.get(), &parts), -1);
    EXPECT_EQ(parts, nullptr);
    EXPECT_TRUE(log.Has(".*Not enough root device. Can't remove \\[/dev/sda\\] from md0"));
    EXPECT_EQ(testsupport::Appliance::Calls().size(), before) << "no tool ran";
    EXPECT_EQ(Members("/dev/md0"), (std::vector<std::string>{"/dev/sda1"}));
    // The swap array could spare sda2, yet it is untouched: the root array is checked before
    // anything is removed from either.
    EXPECT_EQ(Members("/dev/md1"), (std::vector<std::string>{"/dev/sda2", "/dev/sdb2"}));
    EXPECT_EQ(ReadFile("/tmp/sfdisk-state/sda"), layout);

    // Two members of one md0: the first leaves, the second is the last.
    SystemArrays({"/dev/sda1", "/dev/sdb1"}, {"/dev/sda2", "/dev/sdb2"});
    QLIBCSzListPush(qlibc::InOut(disks), "/dev/sdb");
    // The disks are handled in list order. Once sda is out of both arrays, sdb is the last root
    // member and is refused. What was done to sda is not undone, and no partition list is
    // returned.
    EXPECT_EQ(DRAVSpaceSSDCacheDiskInit(disks.get(), &parts), -1);
    EXPECT_EQ(parts, nullptr);
    EXPECT_EQ(Members("/dev/md0"), (std::vector<std::string>{"/dev/sdb1"}));
    EXPECT_EQ(Members("/dev/md1"), (std::vector<std::string>{"/dev/sdb2"}));
    EXPECT_EQ(ReadFile("/tmp/sfdisk-state/sda").substr(0, 6), "1 256 ") << "sda was prepared";
    // The refusal comes before any repartitioning, so sdb keeps its three partitions.
    EXPECT_EQ(ReadFile("/tmp/sfdisk-state/sdb"), layout);

    // A disk in neither array: one partition of type 0xFD from sector 256.
    qlibc::SzListPtr one(QLIBCSzListAlloc(512));
    QLIBCSzListPush(qlibc::InOut(one), "/dev/sdc");
    ASSERT_EQ(DRAVSpaceSSDCacheDiskInit(one.get(), &parts), 0);
    // On success the caller owns the returned list. This owner frees it, while the raw pointer
    // remains usable until the end of the test.
    qlibc::SzListPtr owned(parts);
    ASSERT_EQ(parts->nItem, 1);
    EXPECT_STREQ(QLIBCSzListGet(parts, 0), "/dev/sdc1");
    const auto table = testsupport::ReadLines("/tmp/sfdisk-state/sdc");
    // The three old partitions must have been replaced by a single one, not just had one added.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].substr(0, 6), "1 256 ");
    // The last column is the type. The substring starts at the final space, so the expected text
    // includes it.
    EXPECT_EQ(table[0].substr(table[0].rfind(' ')), " 253");
    EXPECT_TRUE(log.Has(".*\\[INFO\\] Create \\[/dev/sdc1\\]"));
    EXPECT_EQ(DRAVSpaceSSDCacheDiskInit(nullptr, &parts), -1);
}
