// The pool metadata store on a loop device at the store's own path: its bytes
// after each change, look-ups, refused stores, the names of a pool's logical
// volumes and their deletion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drav_space.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/loop_device.h"
#include "support/space_fixture.h"

using testsupport::Appliance;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

// Each test remakes this volume group path as a directory, and the store's path below lies inside
// it, so the directory has to exist before a Store is built.
constexpr const char *kVg = "/dev/vg1";
constexpr const char *kStore = "/dev/vg1/drav_vg_reserved_area";
// The 72 bytes are the header, 64 of magic plus 4 of version plus 4 of count. A slot is 2048
// bytes, 1024 of key and 1024 of value, so four slots give 72 + 8192 = 8264 bytes.
constexpr size_t kImageBytes = 72 + 4 * 2048;

// Shifts put the highest byte first whatever the host's own byte order: 1 becomes 00 00 00 01.
std::string BigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Pads text with zero bytes to a fixed width. The text must not be longer than size, since the
// unsigned subtraction would wrap around and the string constructor would throw.
std::string Field(const std::string &text, size_t size) {
    return text + std::string(size - text.size(), '\0');
}

// The store's first kImageBytes as the format lays them out: the header, then
// the slots in order, a zero-filled tail.
std::string Image(uint32_t version, uint32_t count, const Pairs &slots) {
    std::string img =
        Field("DRAVONIX_POOL_META_SUPER_BLOCK", 64) + BigEndian(version) + BigEndian(count);
    // Slot positions follow from the order of the pairs. The second key starts at 72 + 2048 =
    // 2120, so a test that expects a free slot has to list it in its place.
    for (const auto &[key, value] : slots) img += Field(key, 1024) + Field(value, 1024);
    // With two slots the text is 72 + 4096 = 4168 bytes long and gets 4096 zeros. More than four
    // slots would not fit and would make the subtraction wrap.
    return img + std::string(kImageBytes - img.size(), '\0');
}

// Cut to the size of Image(), so that the two compare as whole strings and a stray write in an
// unused slot shows as well.
std::string Bytes() {
    std::string all = testsupport::ReadFile(kStore);
    return all.substr(0, kImageBytes);
}

// Overwrites the first kImageBytes in place, so entries from an earlier image do not survive in
// them. It returns void because the ASSERT macros leave the function by a plain return; the caller
// goes on after a failure.
void Put(const std::string &image) {
    int fd = open(kStore, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, image.data(), image.size(), 0), static_cast<ssize_t>(image.size()));
    close(fd);
}

// The store as a pool-creating program leaves it: magic, version 1, no entries.
struct Store {
    // The image is written only when the loop device came up. Each test looks at loop.Ok() itself
    // and skips, giving the device's reason.
    Store() : loop(kStore, 1, "") {
        if (loop.Ok()) Put(Image(1, 0, {}));
    }
    testsupport::LoopDevice loop;
};

// Opens, adds and closes in one go, so the bytes can be read back straight afterwards. The -2 for
// a failed open keeps it apart from the -1 of a refused add.
int Add(const char *key, const char *value) {
    POOL_META meta = {};
    POOL_META_OPS ops = {};
    if (DRAVSpacePoolMetaOpen(kVg, 2, &meta, &ops) != 0) return -2;
    int rc = ops.fnMetaAdd(&meta, key, value);
    DRAVSpacePoolMetaClose(&meta);
    return rc;
}

// Returns the live entries sorted by key, so that expectations do not depend on the order in which
// the hash lists them.
Pairs Enum() {
    QLIBSZHASH *hash = QLIBCSzHashAlloc(1024);
    EXPECT_EQ(DRAVSpacePoolMetaEnum(kVg, &hash), 0);
    QLIBSZLIST *keys = QLIBCSzListAlloc(512);
    EXPECT_GE(QLIBCSzHashEnumKey(hash, &keys), 0);
    Pairs out;
    for (int i = 0; i < keys->nItem; ++i) {
        const char *k = QLIBCSzListGet(keys, i);
        // The pair makes its own strings from both pointers, which is why the result outlives the
        // list and the hash freed below.
        out.emplace_back(k, QLIBCSzHashGetValue(hash, k));
    }
    std::sort(out.begin(), out.end());
    QLIBCSzListFree(keys);
    QLIBCSzHashFree(hash);
    return out;
}

}  // namespace

TEST(PoolMeta, AddDeleteAndReuseLayTheBytes) {
    Appliance appliance;
    testsupport::MakeDirs(kVg);
    Store store;
    if (!store.loop.Ok()) GTEST_SKIP() << store.loop.Reason();
    EXPECT_EQ(Enum(), Pairs{}) << "a fresh store is empty";

    ASSERT_EQ(Add("iscsi_0", "iqn.2000-01.com.example:lun-0"), 0);
    EXPECT_EQ(Bytes(), Image(1, 1, {{"iscsi_0", "iqn.2000-01.com.example:lun-0"}}));
    ASSERT_EQ(Add("volume_1", "my \"volume\""), 0);
    // Kept in a variable because the refused add further down must leave exactly these bytes.
    const std::string two =
        Image(1, 2, {{"iscsi_0", "iqn.2000-01.com.example:lun-0"}, {"volume_1", "my \"volume\""}});
    EXPECT_EQ(Bytes(), two);

    // A key that is there already changes nothing.
    QLIBCErrSet(0);
    EXPECT_EQ(Add("volume_1", "other"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2100);
    EXPECT_EQ(Bytes(), two);

    ASSERT_EQ(DRAVSpacePoolMetaDelete(kVg, "iscsi_0"), 0);
    // Deleting overwrites the key field alone: the old value stays, the count falls from 2 to 1,
    // and volume_1 is not moved up from the second slot.
    const std::string freed =
        Image(1, 1, {{"@deleted", "iqn.2000-01.com.example:lun-0"}, {"volume_1", "my \"volume\""}});
    EXPECT_EQ(Bytes(), freed);
    EXPECT_EQ(Enum(), (Pairs{{"volume_1", "my \"volume\""}}));
    // The count must not fall a second time, which the unchanged bytes on the next line show.
    EXPECT_EQ(DRAVSpacePoolMetaDelete(kVg, "iscsi_0"), 0) << "an absent key is no failure";
    EXPECT_EQ(Bytes(), freed);
    // The live entry behind the free slot still counts as taken.
    QLIBCErrSet(0);
    // The count is 1 but the live entry sits in the second slot. A search that stopped at the free
    // slot, or after one slot, would miss the duplicate and store the key twice.
    EXPECT_EQ(Add("volume_1", "again"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2100);
    EXPECT_EQ(Bytes(), freed);

    // The new entry goes into the first slot and not behind volume_1, and the count returns to 2.
    ASSERT_EQ(Add("iscsi_2", "iqn.2000-01.com.example:lun-2"), 0);
    EXPECT_EQ(
        Bytes(),
        Image(1, 2, {{"iscsi_2", "iqn.2000-01.com.example:lun-2"}, {"volume_1", "my \"volume\""}}))
        << "the free slot is taken again";

    char buf[64] = "untouched";
    // The query's filled half picks the direction: a key yields its value, a value yields its key.
    POOL_META_QUERY byKey = {"volume_1", nullptr};
    EXPECT_EQ(DRAVSpacePoolMetaGet(kVg, &byKey, buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "my \"volume\"");
    POOL_META_QUERY byValue = {nullptr, "iqn.2000-01.com.example:lun-2"};
    EXPECT_EQ(DRAVSpacePoolMetaGet(kVg, &byValue, buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "iscsi_2");
    POOL_META_QUERY absent = {"iscsi_9", nullptr};
    // Refilled so that the same text after the look-up proves that a miss, reported as 0, leaves
    // the buffer alone.
    strcpy(buf, "untouched");
    EXPECT_EQ(DRAVSpacePoolMetaGet(kVg, &absent, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "untouched");
    POOL_META_QUERY neither = {nullptr, nullptr};
    EXPECT_EQ(DRAVSpacePoolMetaGet(kVg, &neither, buf, sizeof(buf)), 0);
    // Four bytes hold three characters and the terminator. The result is still 1, so it does not
    // tell the caller that the value was cut.
    EXPECT_EQ(DRAVSpacePoolMetaGet(kVg, &byKey, buf, 4), 1);
    EXPECT_STREQ(buf, "my ") << "cut to the buffer";

    POOL_META meta = {};
    POOL_META_OPS ops = {};
    ASSERT_EQ(DRAVSpacePoolMetaOpen(kVg, 2, &meta, &ops), 0);
    EXPECT_EQ(ops.version, 1u);
    EXPECT_EQ(meta.count, 2u);
    // A seek by zero from the current position only reports the offset, here 64 + 4 + 4 = 72.
    EXPECT_EQ(lseek(meta.fd, 0, SEEK_CUR), 72) << "positioned at the first entry";
    // The result tells a changed entry, 1, from an absent key, 0, and neither is a failure.
    EXPECT_EQ(ops.fnMetaUpdate(&meta, "volume_1", "renamed"), 1);
    EXPECT_EQ(ops.fnMetaUpdate(&meta, "volume_7", "renamed"), 0);
    EXPECT_EQ(ops.fnMetaDelete(&meta, "volume_7"), 0);
    EXPECT_EQ(ops.fnMetaAdd(&meta, "@deleted", "x"), -1) << "no key may look like a free slot";
    // A key of 1024 characters would fill its field and leave no room for the terminator; 1023 is
    // the longest that does.
    EXPECT_EQ(ops.fnMetaAdd(&meta, std::string(1024, 'k').c_str(), "x"), -1) << "too long a key";
    DRAVSpacePoolMetaClose(&meta);
    EXPECT_EQ(meta.fd, -1);
    EXPECT_EQ(Bytes(),
              Image(1, 2, {{"iscsi_2", "iqn.2000-01.com.example:lun-2"}, {"volume_1", "renamed"}}));
}

// Both images have the size that Bytes() reads, so each row can also check that a refused store
// was not written to.
TEST(PoolMeta, ForeignStoresAreRefused) {
    Appliance appliance;
    testsupport::MakeDirs(kVg);
    Store store;
    if (!store.loop.Ok()) GTEST_SKIP() << store.loop.Reason();
    testsupport::LogCapture log;
    struct {
        const char *what;
        // NOT_A_POOL is ten bytes long, hence the kImageBytes - 10 zeros behind it in the second
        // row.
        std::string image;
        const char *logged;
    } const rows[] = {
        {"version 2", Image(2, 0, {}), ".*failed to init pool meta operators, version: 2"},
        {"another magic", "NOT_A_POOL" + std::string(kImageBytes - 10, '\0'),
         ".*bad magic number: NOT_A_POOL"},
    };
    for (const auto &row : rows) {
        Put(row.image);
        POOL_META meta = {};
        POOL_META_OPS ops = {};
        EXPECT_EQ(DRAVSpacePoolMetaOpen(kVg, 2, &meta, &ops), -1) << row.what;
        EXPECT_EQ(meta.fd, -1) << row.what;
        EXPECT_TRUE(log.Has(row.logged)) << row.what;
        QLIBSZHASH *hash = QLIBCSzHashAlloc(64);
        EXPECT_EQ(DRAVSpacePoolMetaEnum(kVg, &hash), -1) << row.what;
        QLIBCSzHashFree(hash);
        // The -2 shows that the open refused the store, before an add operation was handed out.
        EXPECT_EQ(Add("iscsi_0", "x"), -2) << row.what;
        EXPECT_EQ(Bytes(), row.image) << row.what;
    }
    POOL_META meta = {};
    POOL_META_OPS ops = {};
    // No directory was made for this group. The logged path shows that the store is looked for
    // under the group's path by its fixed name.
    EXPECT_EQ(DRAVSpacePoolMetaOpen("/dev/vg9", 0, &meta, &ops), -1) << "no store";
    EXPECT_TRUE(log.Has(".*Failed to open path: /dev/vg9/drav_vg_reserved_area, errno=.*"));
}

TEST(PoolMeta, NamesOfThePoolsVolumes) {
    Appliance appliance;
    testsupport::MakeDirs(kVg);
    Store store;
    if (!store.loop.Ok()) GTEST_SKIP() << store.loop.Reason();
    ASSERT_EQ(Add("iscsi_0", "iqn.2000-01.com.example:target-1"), 0);
    ASSERT_EQ(Add("iscsi_2", "iqn.2000-01.com.example:target-3"), 0);

    DRAV_BLOCK block = {};
    // The block serves the volume named plain lv, whose reference comes from szPath and not from
    // the metadata store.
    block.type = DRAV_SPACE_TYPE_ISCSI_LUN;
    strcpy(block.szPath, "iqn.2000-01.com.example:alone");
    struct {
        const char *lv;
        int rc, type;
        const char *ref;
    } const parse[] = {
        {"volume_12", 0, DRAV_SPACE_TYPE_VOLUME, "/volume12"},
        {"iscsi_2", 0, DRAV_SPACE_TYPE_ISCSI_LUN, "iqn.2000-01.com.example:target-3"},
        {"lv", 0, DRAV_SPACE_TYPE_ISCSI_LUN, "iqn.2000-01.com.example:alone"},
        {"drav_vg_reserved_area", 0, -1, "unset"},
        {"swap", -1, -1, "unset"},
    };
    for (const auto &row : parse) {
        // The text "unset" and the type -1 are markers. They survive for the reserved area, which
        // succeeds with nothing to report, and for swap, which fails.
        char ref[1024] = "unset";
        int type = -1;
        POOL_LV_QUERY q = {&block, row.lv, kVg};
        EXPECT_EQ(DRAVSpacePoolLvNameParse(&q, ref, sizeof(ref), &type), row.rc) << row.lv;
        EXPECT_EQ(type, row.type) << row.lv;
        EXPECT_STREQ(ref, row.ref) << row.lv;
    }

    // The pool of the map holds iscsi_0 and iscsi_2: a new LUN gets iscsi_1.
    testsupport::WriteSpaceMap(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
        "<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device>"
        "<lvm path=\"/dev/vg1\" uuid=\"vg-uuid\" designed_pv_counts=\"1\" status=\"normal\" "
        "total_size=\"4096000\" free_size=\"1024\" pe_size=\"4096\"><raids>"
        "<raid path=\"/dev/md3\" uuid=\"md3-uuid\" level=\"raid1\" version=\"1.2\"></raid>"
        "</raids></lvm></device><reference><iscsitrgs>"
        "<iscsitrg path=\"iqn.2000-01.com.example:target-1\" dev_path=\"/dev/vg1/iscsi_0\">"
        "</iscsitrg>"
        "<iscsitrg path=\"iqn.2000-01.com.example:target-3\" dev_path=\"/dev/vg1/iscsi_2\">"
        "</iscsitrg></iscsitrgs></reference></space>\n</spaces>\n");
    // The map names /dev/md3 and two logical volumes, so the array and both mapper nodes are made
    // to match it.
    testsupport::WriteMdArray(testsupport::Mirror(3, {"sda3", "sdb3"}));
    testsupport::AddBlockDevice("/dev/mapper/vg1-iscsi_0", 1 << 20);
    testsupport::AddBlockDevice("/dev/mapper/vg1-iscsi_2", 1 << 20);
    // The rows fix the precedence: a reference already in the store keeps its name, iscsi_2, even
    // when iscsi_8 is wanted; then the wanted name counts; with a null or empty wish the lowest
    // free number is taken.
    struct {
        const char *ref, *wanted, *name;
    } const get[] = {
        {"/volume12", nullptr, "volume_12"},
        {"lv", nullptr, "lv"},
        {"iqn.2000-01.com.example:target-3", "iscsi_8", "iscsi_2"},
        {"iqn.2000-01.com.example:new", "iscsi_8", "iscsi_8"},
        {"iqn.2000-01.com.example:new", "", "iscsi_1"},
        {"iqn.2000-01.com.example:new", nullptr, "iscsi_1"},
    };
    for (const auto &row : get) {
        char name[64] = "";
        POOL_LV_NAME_QUERY q = {row.ref, kVg, row.wanted};
        EXPECT_EQ(DRAVSpacePoolLvNameGet(&q, name, sizeof(name)), 0) << row.ref;
        EXPECT_STREQ(name, row.name) << row.ref;
    }
    char name[64];
    POOL_LV_NAME_QUERY noVg = {"iqn.2000-01.com.example:new", nullptr, nullptr};
    EXPECT_EQ(DRAVSpacePoolLvNameGet(&noVg, name, sizeof(name)), -1);
    // The map has no /dev/vg4, so a free number cannot be worked out for it.
    POOL_LV_NAME_QUERY noPool = {"iqn.2000-01.com.example:new", "/dev/vg4", nullptr};
    EXPECT_EQ(DRAVSpacePoolLvNameGet(&noPool, name, sizeof(name)), -1);
}

TEST(PoolMeta, LvDeleteRemovesLeftoversAndRefusesStrayNames) {
    Appliance appliance;
    testsupport::MakeDirs(kVg);
    Store store;
    if (!store.loop.Ok()) GTEST_SKIP() << store.loop.Reason();
    // A stand-in rm shows that none runs: the entry goes through the walk.
    appliance.StandIn("/sbin/lvremove", "exit 5")
        .StandIn("/bin/rm")
        .StandIn("/sbin/dmsetup", "echo removing; echo trouble >&2; exit 1");
    ASSERT_EQ(Add("iscsi_2", "iqn.2000-01.com.example:target-3"), 0);
    const std::string before = Bytes();
    // After the last slash these names are empty, "." or "..", which would mean the group's
    // directory or its parent instead of a volume.
    for (const char *lv : {"", ".", "..", "/dev/vg1/", "/dev/vg1/..", "x/."}) {
        EXPECT_EQ(DRAVSpacePoolLvDelete(kVg, lv), -1) << lv;
    }
    // A group has to be /dev/vg followed by digits to the end; a trailing space, a deeper path and
    // a missing number are each refused.
    for (const char *vg :
         {"/dev/sda", "/dev/vg", "/dev/vg1/x", "/dev/vg1 ", "/dev/vg-1", "vg1", "/dev/../vg1"}) {
        EXPECT_EQ(DRAVSpacePoolLvDelete(vg, "iscsi_2"), -1) << vg;
    }
    EXPECT_EQ(DRAVSpacePoolLvDelete(nullptr, "iscsi_2"), -1);
    EXPECT_EQ(DRAVSpacePoolLvDelete(kVg, nullptr), -1);
    EXPECT_TRUE(Appliance::Calls().empty()) << "nothing ran";
    EXPECT_FALSE(testsupport::Exists("/tmp/space/lock/action_lvm_vg.lock")) << "no lock taken";
    EXPECT_EQ(Bytes(), before);

    // The volume's entry that lvremove left (a link to its mapper node) goes as
    // itself; what it leads to stays.
    testsupport::WriteFile("/dev/vg1/dm-target", "node\n");
    // The link's target is relative, so it resolves to /dev/vg1/dm-target, beside the link.
    testsupport::PlantLink("dm-target", "/dev/vg1/iscsi_2");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVSpacePoolLvDelete(kVg, "/dev/vg1/iscsi_2"), 0)
        << "the lvremove failure is logged";
    // The list is exact, so it also shows that /bin/rm did not run. The mapper node's name joins
    // group and volume with a dash.
    EXPECT_EQ(Appliance::Calls(),
              (std::vector<std::vector<std::string>>{
                  {"/sbin/lvremove", "-f", "--", "/dev/vg1/iscsi_2"},
                  {"/sbin/dmsetup", "remove", "--", "/dev/mapper/vg1-iscsi_2"}}));
    EXPECT_TRUE(log.Has(".*failed to remove lv 'iscsi_2' of space: /dev/vg1"));
    // Both output streams of dmsetup end up in the one log, and its exit status 1 does not fail
    // the deletion.
    EXPECT_EQ(testsupport::ReadFile("/var/log/dmsetup_remove_log"), "removing\ntrouble\n");
    EXPECT_EQ(Enum(), Pairs{}) << "the entry went too";
    EXPECT_FALSE(testsupport::Exists("/dev/vg1/iscsi_2"));
    EXPECT_EQ(testsupport::ReadFile("/dev/vg1/dm-target"), "node\n");
}
