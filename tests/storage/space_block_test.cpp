// The space block at byte 20480 of a member's whole disk: its layouts in every
// version, byte for byte against golden images, what the reader accepts and
// what it refuses, and the blocks made for a space and updated after it changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav/storage_owners.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/space_fixture.h"

namespace {

// 64 KiB leaves 45056 bytes behind the block at 20480, well above the largest one written here,
// 1628 + 3 * 64 = 1820 bytes, so the tests can also check the bytes that follow it.
constexpr size_t kDiskBytes = 64 * 1024;
constexpr size_t kAt = 20480;

// The braces pick the initializer-list constructor, so the result has four bytes even when some
// are zero: BE(5) is 00 00 00 05. Going through a C string would stop at the first zero.
std::string BE(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string LE(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
// A fixed-width text field: at most width - 1 characters are kept, so the last byte is a NUL. With
// width 64, a UUID of 80 characters is cut to 63.
std::string Text(const std::string &s, size_t width) {
    std::string out = s.substr(0, width - 1);
    out.resize(width, '\0');
    return out;
}

// The image the layout of a version gives, written out field by field.
std::string Image(uint32_t version, const std::vector<std::string> &uuids) {
    // The order of the appends is the layout, and the version decides which groups are present.
    // Without arrays the lengths are 720, 724, 728, 1368 and 1628 bytes for versions 1 to 5, and
    // from version 2 on each UUID adds 64. The values must match those set in Filled.
    std::string img =
        Text("DRAVONIX_SUPER_BLOCK", 64) + BE(version) + BE(1) + Text("/volume1", 256);
    if (version >= 4) img += Text("reuse_2", 128) + Text("first & \"only\"", 512);
    if (version >= 3) img += BE(1);
    // The cache fields belong to version 5 alone, while the groups above start at a version and
    // stay in the later ones.
    if (version == 5) img += BE(7) + Text("c-uuid", 256);
    img += BE(1) + Text("/dev/vg1", 128) + Text("vg-uuid", 256) + BE(3);
    if (version >= 2) {
        // The count comes before the UUIDs and is present even when it is 0. Version 1 ends before
        // it.
        img += BE(static_cast<uint32_t>(uuids.size()));
        for (const auto &u : uuids) img += Text(u, 64);
    }
    return img;
}

// The fill is 0xAA rather than zero so that a byte the writer left alone can be told from one it
// set to zero.
void Disk(const std::string &name) {
    testsupport::WriteFile("/dev/" + name, std::string(kDiskBytes, '\xAA'));
}

std::string DiskBytes(const std::string &name) {
    return testsupport::ReadFile("/dev/" + name);
}

// Overwrites only the bytes of img and keeps the rest of the disk, including the tail of a longer
// block stored before. The disk must exist already, because replace throws when the file is
// shorter than kAt.
void Put(const std::string &name, const std::string &img) {
    std::string bytes = DiskBytes(name);
    bytes.replace(kAt, img.size(), img);
    testsupport::WriteFile("/dev/" + name, bytes);
}

// Owns a list for the length of a scope. Pushing takes the address of p and may change it, so
// callers read p only when they need it. Do not copy an SzList: both copies would free the same
// list.
struct SzList {
    QLIBSZLIST *p = QLIBCSzListAlloc(512);
    explicit SzList(const std::vector<std::string> &items) {
        for (const auto &i : items) QLIBCSzListPush(&p, i.c_str());
    }
    ~SzList() { QLIBCSzListFree(p); }
};

// Sets the fields of every version whatever version is asked for, so it is left to the writer to
// drop what the layout lacks. The values are those that Image writes.
drav::SpaceBlockPtr Filled(uint32_t version, const std::vector<std::string> &uuids) {
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    strcpy(b->szMagic, DRAV_BLOCK_MAGIC);
    b->version = version;
    b->type = 1;
    strcpy(b->szPath, "/volume1");
    strcpy(b->szReuseSpaceId, "reuse_2");
    strcpy(b->szDesc, "first & \"only\"");
    b->isCrossEbox = 1;
    b->cacheMode = 7;
    strcpy(b->szCacheUuid, "c-uuid");
    b->hasLvm = 1;
    strcpy(b->szVgPath, "/dev/vg1");
    strcpy(b->szVgUuid, "vg-uuid");
    b->designedPvCount = 3;
    for (const auto &u : uuids) QLIBCSzListPush(&b->pRaidUuids, u.c_str());
    return b;
}

// A golden image: "offset: hex" rows of 16 bytes that are not all zero and an
// "end" line with the block's length.
std::string Golden(const std::string &name) {
    // The path starts at PROJECT_SOURCE_DIR, so the images are found whatever directory the test
    // runs in.
    std::string text = testsupport::ReadFile(std::string(PROJECT_SOURCE_DIR) +
                                             "/tests/storage/golden/space_block/" + name);
    std::string img;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        // On a last line without a newline eol is npos; substr then takes the rest of the text and
        // the next line ends the loop.
        std::string line = text.substr(at, eol - at);
        at = eol == std::string::npos ? text.size() : eol + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("end ", 0) == 0) {
            // Rows that are all zero are left out of the file, so the end of the block can lie
            // past the last row. For example "end 6dc" brings the image to 1756 bytes.
            img.resize(std::stoul(line.substr(4), nullptr, 16), '\0');
            continue;
        }
        // The offset is hexadecimal and two characters, the colon and a space, separate it from
        // the data. The row "0040: 00000005" sets bytes 64 to 67.
        size_t off = std::stoul(line.substr(0, line.find(':')), nullptr, 16);
        std::string hex = line.substr(line.find(':') + 2);
        // Growing with zeros fills the gap that skipped rows leave before this one.
        if (img.size() < off + hex.size() / 2) img.resize(off + hex.size() / 2, '\0');
        // Byte i is read from digits 2 * i and 2 * i + 1, so the digits of a row must stand
        // together without spaces.
        for (size_t i = 0; i < hex.size() / 2; ++i)
            img[off + i] = static_cast<char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return img;
}

// Copies the strings out, so the result stays usable after the block is freed or read into again.
std::vector<std::string> Uuids(const DRAV_BLOCK &b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.pRaidUuids->nItem; ++i) out.emplace_back(QLIBCSzListGet(b.pRaidUuids, i));
    return out;
}

}  // namespace

// Fifteen rounds, five versions with three lists each: write a block, compare the disk with Image
// and the golden file, read it back, and write the result to a second disk.
TEST(SpaceBlock, LayoutsOfEveryVersion) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"esataportcfg", "0"}});
    const std::vector<std::vector<std::string>> lists = {
        {}, {"aaaa:bbbb"}, {"u1", "u2", std::string(80, 'x')}};
    for (uint32_t version = 1; version <= 5; ++version) {
        for (const auto &uuids : lists) {
            SCOPED_TRACE("version " + std::to_string(version) + ", " +
                         std::to_string(uuids.size()) + " arrays");
            // Renewed in every round; otherwise the bytes of a longer block from an earlier round
            // would fail the check of what follows the image.
            Disk("sda");
            // The writer is given a partition, yet the block is expected on the whole disk sda.
            SzList disks({"/dev/sda3"});
            auto b = Filled(version, uuids);
            ASSERT_EQ(DRAVSpaceDiskBlockSet(disks.p, b.get()), 0);
            // Versions 1 and 2 are written in the current layout.
            uint32_t written = version <= 2 ? 5 : version;
            std::string img = Image(written, uuids);
            std::string bytes = DiskBytes("sda");
            ASSERT_EQ(bytes.size(), kDiskBytes);
            // The bytes before the block and, further down, those after it must keep the fill: the
            // writer may neither truncate the disk nor clear around the block.
            EXPECT_EQ(bytes.substr(0, kAt), std::string(kAt, '\xAA'));
            EXPECT_EQ(bytes.substr(kAt, img.size()), img);
            // Image is checked against the stored file too, so a change made to both the writer
            // and Image still fails here. As versions 1 and 2 are written as 5, only the names v3,
            // v4 and v5 occur, each with 0, 1 or 3 arrays.
            EXPECT_EQ(img, Golden("v" + std::to_string(written) + "_" +
                                  std::to_string(uuids.size()) + ".hex"));
            EXPECT_EQ(bytes.substr(kAt + img.size()),
                      std::string(kDiskBytes - kAt - img.size(), '\xAA'));
            drav::SpaceBlockPtr back(DRAVSpaceBlockAlloc());
            // The reader returns 1 for a block that was read, 0 for a disk without one and -1 for
            // a failure or a refusal.
            ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sda", back.get()), 1);
            // What is read back writes the same bytes again.
            Disk("sdb");
            SzList again({"/dev/sdb"});
            ASSERT_EQ(DRAVSpaceDiskBlockSet(again.p, back.get()), 0);
            EXPECT_EQ(DiskBytes("sdb").substr(kAt, img.size()), img);
            EXPECT_EQ(back->version, written);
            EXPECT_STREQ(back->szPath, "/volume1");
            EXPECT_STREQ(back->szVgUuid, "vg-uuid");
            EXPECT_EQ(back->designedPvCount, 3u);
            EXPECT_EQ(back->isCrossEbox, written >= 3 ? 1u : 0u);
            EXPECT_STREQ(back->szDesc, written >= 4 ? "first & \"only\"" : "");
            // Versions 3 and 4 have no cache mode on disk, and the reader then gives 3. Filled
            // uses 7 so that a stored value differs from that default.
            EXPECT_EQ(back->cacheMode, written == 5 ? 7u : 3u);
            std::vector<std::string> expected = uuids;
            // The field of 64 bytes holds 63 characters and a NUL, so the list entry of 80
            // characters comes back shortened.
            for (auto &u : expected) u = u.substr(0, 63);
            EXPECT_EQ(Uuids(*back), expected);
        }
    }
    Disk("sda");
    SzList disks({"/dev/sda"});
    EXPECT_EQ(DRAVSpaceDiskBlockSet(disks.p, Filled(5, {"a", "b"}).get()), 0);
    // 1628 bytes of fixed fields and two UUIDs of 64 make 1756, so the fill must begin again right
    // there.
    EXPECT_EQ(DiskBytes("sda").substr(kAt + 1756, 4), std::string(4, '\xAA'))
        << "two arrays take 1756 bytes";
}

// The steps share the disk sdb and the block b, and their order matters: Put replaces only the
// bytes it is given, so each step works on what the one before left until Disk renews the disk.
TEST(SpaceBlock, OldBlocksAndRefusals) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"esataportcfg", "0"}});
    Disk("sdb");
    // Version 1 with little-endian integers.
    std::string v1 = Text("DRAVONIX_SUPER_BLOCK", 64) + LE(1) + LE(4) + Text("/dev/md3", 256) +
                     LE(1) + Text("/dev/vg2", 128) + Text("vgu", 256) + LE(2);
    Put("sdb", v1);
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    // Asked for the partition sdb2, the reader answers from the whole disk sdb.
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb2", b.get()), 1);
    EXPECT_EQ(b->version, 1u);
    EXPECT_EQ(b->type, 4u);
    EXPECT_EQ(b->hasLvm, 1u);
    EXPECT_EQ(b->designedPvCount, 2u);
    EXPECT_STREQ(b->szVgPath, "/dev/vg2");
    // Version 1 ends at 720 bytes without a count of arrays. The fill follows directly, so reading
    // on would take 0xAAAAAAAA for a count.
    EXPECT_EQ(b->pRaidUuids->nItem, 0);
    // Version 2 is big-endian even where a first byte is not zero.
    std::string v2 = Text("DRAVONIX_SUPER_BLOCK", 64) + BE(2) + BE(0x01000002) +
                     Text("/volume2", 256) + BE(0) + Text("", 128) + Text("", 256) +
                     BE(0x02000000) + BE(1) + Text("m2", 64);
    Put("sdb", v2);
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 1);
    // The first byte stored is 01. Taken as little-endian because of it, the type would come out
    // as 0x02000001.
    EXPECT_EQ(b->type, 0x01000002u);
    EXPECT_EQ(b->designedPvCount, 0x02000000u);
    EXPECT_EQ(Uuids(*b), std::vector<std::string>{"m2"});
    // A stored version-2 block written back unchanged becomes version 5.
    SzList sdb({"/dev/sdb"});
    ASSERT_EQ(DRAVSpaceDiskBlockSet(sdb.p, b.get()), 0);
    drav::SpaceBlockPtr again(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", again.get()), 1);
    EXPECT_EQ(again->version, 5u);
    EXPECT_STREQ(again->szPath, "/volume2");
    EXPECT_EQ(Uuids(*again), std::vector<std::string>{"m2"});

    testsupport::LogCapture log;
    Put("sdb", Text("DRAVONIX_SUPER_BLOCK", 64) + BE(6));
    // A version above 5 is an error, because a block is there but its layout is unknown. Version 0
    // and a foreign magic, tried next, count as a disk without a block and give 0.
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), -1);
    EXPECT_TRUE(log.Has(".*bad dravblock version 6 of /dev/sdb"));
    Put("sdb", Text("DRAVONIX_SUPER_BLOCK", 64) + BE(0));
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 0);
    Put("sdb", Text("SOMETHING_ELSE", 64) + BE(5));
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 0);
    // A block cut short fails in its part of the layout.
    testsupport::WriteFile("/dev/sdb", std::string(kAt, '\0') + Text("DRAVONIX_SUPER_BLOCK", 64) +
                                           BE(5) + BE(1) + Text("/volume1", 256));
    // The file ends 328 bytes into the block, right after the path, where version 5 expects the
    // reuse id. The magic and the version are valid, so this is a failed read and not a missing
    // block.
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), -1);
    EXPECT_TRUE(log.Has(".*failed to read space info from disk dravblock"));

    // Removal: 1368 zero bytes, and no block afterwards.
    Disk("sdb");
    // One array makes this block 1692 bytes long, longer than the 1368 that removal clears. The
    // comparison below therefore expects the last 324 bytes of the block to stay as they were
    // written.
    ASSERT_EQ(DRAVSpaceDiskBlockSet(sdb.p, Filled(5, {"a"}).get()), 0);
    const std::string written = DiskBytes("sdb");
    ASSERT_EQ(DRAVSpaceDiskBlockRemove(sdb.p), 0);
    std::string bytes = DiskBytes("sdb");
    EXPECT_EQ(bytes.substr(kAt, 1368), std::string(1368, '\0'));
    EXPECT_EQ(bytes.substr(kAt + 1368), written.substr(kAt + 1368)) << "nothing past the layout";
    // With the magic zeroed the disk counts as one without a block, whatever is left further on.
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 0);

    // The boot device and a name of no port are refused by reader and writer.
    for (const char *bad : {"/dev/dravboot1", "/dev/hda"}) {
        EXPECT_EQ(DRAVSpaceDiskBlockGet(bad, b.get()), -1) << bad;
        SzList list({bad});
        EXPECT_EQ(DRAVSpaceDiskBlockSet(list.p, b.get()), -1) << bad;
        EXPECT_TRUE(log.Has(std::string(".*bad paramters: disk path: ") + bad));
    }
    // A refused disk stops the writing: the disks after it stay untouched.
    Disk("sdc");
    SzList mixed({"/dev/hda", "/dev/sdc"});
    EXPECT_EQ(DRAVSpaceDiskBlockSet(mixed.p, b.get()), -1);
    EXPECT_EQ(DiskBytes("sdc"), std::string(kDiskBytes, '\xAA'));
}

// Four member partitions on three disks: md2 has sdb3 and sda3, md3 has sda4 and sdc4. The disk
// sda is shared and sdb is listed first, which tests both duplicates and order.
TEST(SpaceBlock, BlocksOfASpace) {
    testsupport::Appliance appliance;
    appliance.Defaults(
        {{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}, {"esataportcfg", "0"}});
    for (const char *d : {"sda", "sdb", "sdc"}) Disk(d);
    drav::SpaceInfoListPtr space(DRAVSpaceInfoAlloc());
    strcpy(space->szPath, "/dev/vg1");
    space->layoutKind = DRAV_SPACE_LAYOUT_RAID;
    for (int md : {2, 3}) {
        RAID_INFO *r = DRAVRaidInfoAlloc();
        snprintf(r->path, sizeof(r->path), "/dev/md%d", md);
        for (const char *d : md == 2 ? std::vector<const char *>{"/dev/sdb3", "/dev/sda3"}
                                     : std::vector<const char *>{"/dev/sda4", "/dev/sdc4"}) {
            RAID_DISK *disk = DRAVRaidDiskListAlloc();
            strcpy(disk->path, d);
            // The disk is linked into the array and the array into the space; the test frees
            // neither by itself.
            DRAVRaidDiskListPush(&r->disks, disk);
        }
        ASSERT_GE(DRAVRaidListPush(&space->pRaidList, r), 0);
    }
    SzList disks({});
    // Returns the number of whole disks. Members come as sdb, sda, sda, sdc, and the result is
    // sorted with sda listed once.
    EXPECT_EQ(DRAVSpaceDiskEnum(space.get(), &disks.p), 3);
    std::vector<std::string> names;
    for (int i = 0; i < disks.p->nItem; ++i) names.emplace_back(QLIBCSzListGet(disks.p, i));
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/sda", "/dev/sdb", "/dev/sdc"}));

    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    EXPECT_EQ(DRAVSpaceBlockGet(space.get(), b.get()), 0) << "no block yet";
    auto filled = Filled(5, {"m2", "m3"});
    ASSERT_EQ(DRAVSpaceBlockSet(space.get(), filled.get()), 0);
    for (const char *d : {"sda", "sdb", "sdc"})
        EXPECT_EQ(DiskBytes(d).substr(kAt, 1756), Image(5, {"m2", "m3"})) << d;
    // The first member whose disk holds a block answers.
    Put("sdb", std::string(64, '\0'));
    // Its 64 magic bytes zeroed, sdb counts as a disk without a block, and the lookup still
    // answers from one of the others.
    ASSERT_EQ(DRAVSpaceBlockGet(space.get(), b.get()), 1);
    EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"m2", "m3"}));
    ASSERT_EQ(DRAVSpaceBlockRemove(space.get()), 0);
    EXPECT_EQ(DRAVSpaceBlockGet(space.get(), b.get()), 0);
    // The lookup by a single array must agree with the one by space once removal has cleared the
    // member disks.
    EXPECT_EQ(DRAVSpaceRaidBlockGet(space->pRaidList->info, b.get()), 0);
}

namespace {

// The Appliance object ends with this function, so the tests that call it depend on its settings
// outlasting it.
void InternalAndUnitDisks() {
    testsupport::Appliance appliance;
    // Internal a-d; an expansion unit on the eSATA port g holds sdga and sdgb.
    appliance.Defaults({{"internalportcfg", "0xF"},
                        {"esataportcfg", "0x40"},
                        {"usbportcfg", "0x300"},
                        {"supportraid", "yes"}});
    // The mount must come before the files below are made; mounted later, it would hide them.
    testsupport::CoverWithTmpfs("/sys/class");
    testsupport::MakeDirs("/sys/class/scsi_host/host0");
    testsupport::WriteFile("/sys/class/scsi_host/host3/drav_pm_info",
                           "deviceid=\"0x3726\"\ndrav_device_list=\"/dev/sdga,/dev/sdgb\"\n");
}

// An array of the members, each of which "mdadm -E" answers with the UUID.
void ArrayWithUuid(int md, const std::vector<std::string> &members, const std::string &uuid) {
    // Members are bare names such as "sda3". The tests using this call InstallMdadm first and then
    // set up the answers per member here.
    testsupport::WriteMdArray(testsupport::Mirror(md, members));
    for (const auto &m : members)
        testsupport::MdadmExamine(m, "Version : 1.2\nArray UUID : " + uuid + "\n");
}

// A space of the arrays, each with its member partitions.
drav::SpaceInfoListPtr Space(uint32_t type, const std::string &path, const std::string &ref,
                             const std::vector<std::pair<int, std::vector<std::string>>> &raids) {
    drav::SpaceInfoListPtr space(DRAVSpaceInfoAlloc());
    space->type = type;
    space->layoutKind = DRAV_SPACE_LAYOUT_RAID;
    // Both paths are the device's, while the reference is what ends up as the path in the block: a
    // volume on /dev/md2 with the reference /volume1 gives a block for /volume1.
    strcpy(space->szPath, path.c_str());
    strcpy(space->szDevPath, path.c_str());
    strcpy(space->szReference, ref.c_str());
    // This builds the arrays in memory only. Where the UUIDs are looked up as well, ArrayWithUuid
    // must have described the same arrays and members.
    for (const auto &[md, members] : raids) {
        RAID_INFO *r = DRAVRaidInfoAlloc();
        snprintf(r->path, sizeof(r->path), "/dev/md%d", md);
        for (const auto &m : members) {
            RAID_DISK *disk = DRAVRaidDiskListAlloc();
            strcpy(disk->path, ("/dev/" + m).c_str());
            DRAVRaidDiskListPush(&r->disks, disk);
        }
        DRAVRaidListPush(&space->pRaidList, r);
    }
    return space;
}

void MetaReuseIds(const std::vector<std::string> &ids) {
    std::string text;
    // Sections are numbered from md2 in the order of the ids, so two ids give /dev/md2 and
    // /dev/md3. Only the ids matter to the tests here.
    int n = 2;
    for (const auto &id : ids)
        text += "[/dev/md" + std::to_string(n++) + "]\n\t desc=\"\"\n\t reuse_space_id=\"" + id +
                "\"\n";
    testsupport::MakeDirs("/tmp/space");
    testsupport::WriteFile("/tmp/space/space_meta.status", text);
}

}  // namespace

// Covers the kinds that need no existing space: a new one, one whose arrays are replaced, and the
// default volume. The block b made by the first is changed in place by the second.
TEST(SpaceBlockInit, KindsWithoutASpace) {
    InternalAndUnitDisks();
    testsupport::InstallMdadm();
    ArrayWithUuid(2, {"sda3", "sdb3"}, "11:22:33:44");
    ArrayWithUuid(3, {"sda4", "sdga4"}, "55:66:77:88");
    SzList internal({"/dev/sda", "/dev/sdb"}), mixed({"/dev/sda", "/dev/sdga"});
    SzList mds({"/dev/md2", "/dev/md3"}), uuids({"n1", "n2"});
    testsupport::LogCapture log;

    // A new space described by the caller.
    SPACE_BLOCK_INIT req = {};
    req.kind = DRAV_BLOCK_INIT_NEW;
    req.blockBody.type = DRAV_SPACE_TYPE_POOL;
    strcpy(req.blockBody.szPath, "/dev/vg3");
    strcpy(req.blockBody.szReuseSpaceId, "reuse_4");
    strcpy(req.blockBody.szDesc, "pool");
    req.blockBody.cacheMode = 1;
    strcpy(req.blockBody.szCacheUuid, "cache-u");
    strcpy(req.blockBody.szVgPath, "/dev/vg3");
    req.blockBody.designedPvCount = 2;
    // This kind names its arrays by path and the UUIDs are looked up; the kind that replaces the
    // arrays gets the UUIDs directly.
    req.pRaidPathList = mds.p;
    req.pDiskList = mixed.p;
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceBlockInit(&req, b.get()), 0);
    EXPECT_STREQ(b->szMagic, DRAV_BLOCK_MAGIC);
    EXPECT_EQ(b->version, 5u);
    EXPECT_EQ(b->type, 4u);
    EXPECT_STREQ(b->szPath, "/dev/vg3");
    EXPECT_STREQ(b->szReuseSpaceId, "reuse_4");
    EXPECT_STREQ(b->szDesc, "pool");
    EXPECT_EQ(b->cacheMode, 1u);
    EXPECT_STREQ(b->szCacheUuid, "cache-u");
    EXPECT_EQ(b->isCrossEbox, 1u) << "an internal disk and a unit's";
    EXPECT_EQ(b->hasLvm, 0u) << "the group is taken only with hasLvm";
    EXPECT_STREQ(b->szVgPath, "");
    EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"11:22:33:44", "55:66:77:88"}));
    // A fresh block is used for the second request, so the group found in it can only come from
    // this call.
    req.blockBody.hasLvm = 1;
    drav::SpaceBlockPtr lvm(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceBlockInit(&req, lvm.get()), 0);
    EXPECT_STREQ(lvm->szVgPath, "/dev/vg3");
    EXPECT_EQ(lvm->designedPvCount, 2u);
    SzList missingMd({"/dev/md2", "/dev/md9"});
    // One array that cannot be looked up fails the whole request, even though md2 before it is
    // fine.
    req.pRaidPathList = missingMd.p;
    EXPECT_EQ(DRAVSpaceBlockInit(&req, drav::SpaceBlockPtr(DRAVSpaceBlockAlloc()).get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to get RAID UUID: ret = .*"));

    // The arrays replaced: the version is raised at the end.
    SPACE_BLOCK_INIT raids = {};
    raids.kind = DRAV_BLOCK_INIT_RAIDS;
    raids.pRaidUuidList = uuids.p;
    raids.pDiskList = internal.p;
    // Lowered from 5 so that raising the version can be seen.
    b->version = 3;
    ASSERT_EQ(DRAVSpaceBlockInit(&raids, b.get()), 0);
    EXPECT_EQ(b->version, 5u);
    // It was 1 from the mixed disks of the first request; the flag is computed anew from the disks
    // given now, which are both internal.
    EXPECT_EQ(b->isCrossEbox, 0u);
    EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_STREQ(b->szPath, "/dev/vg3") << "the rest stays";

    // The default volume.
    SPACE_BLOCK_INIT dflt = {};
    // This kind needs neither lists nor a path; the rest of the request stays zero.
    dflt.kind = DRAV_BLOCK_INIT_DEFAULT;
    drav::SpaceBlockPtr d(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceBlockInit(&dflt, d.get()), 0);
    EXPECT_STREQ(d->szPath, "/volume1");
    EXPECT_EQ(d->type, 1u);
    EXPECT_EQ(d->version, 5u);

    // Requests that lack what their kind needs, and kinds that do not exist.
    SPACE_BLOCK_INIT bad[5] = {};
    // What is lacking: the first request has no lists, the second no UUIDs, and the third has both
    // lists but no old path. The last two differ only in a kind outside the range.
    bad[0].kind = DRAV_BLOCK_INIT_NEW;
    bad[1].kind = DRAV_BLOCK_INIT_RAIDS;
    bad[1].pDiskList = internal.p;
    bad[2].kind = DRAV_BLOCK_INIT_OLD;
    bad[2].pRaidUuidList = uuids.p;
    bad[2].pDiskList = internal.p;
    bad[3].kind = 5;
    bad[4].kind = -1;
    for (const auto &r : bad) EXPECT_EQ(DRAVSpaceBlockInit(&r, d.get()), -1) << r.kind;
    EXPECT_EQ(DRAVSpaceBlockInit(nullptr, d.get()), -1);
    EXPECT_EQ(DRAVSpaceBlockInit(&dflt, nullptr), -1);
}

// The volume path is derived from the old device path, and a path that does not fit is refused
// with a log line for its family.
TEST(SpaceBlockInit, SpacesMadeBeforeBlocks) {
    InternalAndUnitDisks();
    SzList internal({"/dev/sda", "/dev/sdb"}), uuids({"o1"});
    // Groups numbered from 1000 count from volume 1, so vg1003 gives /volume4, while vg2 keeps its
    // number. Arrays start at md2, so md5 gives /volume4 and md1 would give volume 0, which is
    // refused. Missing digits, trailing text, zero and a minus sign are refused too. Another
    // device such as sda3 is accepted with an empty path.
    const struct {
        const char *old;
        int result;
        const char *path;
    } rows[] = {
        {"/dev/vg1000", 0, "/volume1"}, {"/dev/vg1003", 0, "/volume4"}, {"/dev/vg2", 0, "/volume2"},
        {"/dev/md2", 0, "/volume1"},    {"/dev/md5", 0, "/volume4"},    {"/dev/sda3", 0, ""},
        {"/dev/vgx", -1, nullptr},      {"/dev/vg", -1, nullptr},       {"/dev/vg2x", -1, nullptr},
        {"/dev/vg0", -1, nullptr},      {"/dev/md1", -1, nullptr},      {"/dev/md-3", -1, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.old);
        testsupport::LogCapture log;
        SPACE_BLOCK_INIT req = {};
        req.kind = DRAV_BLOCK_INIT_OLD;
        // The group is the same in every row and hasLvm stays 0 in the request. The path must
        // therefore come from szOldPath, and the block gets hasLvm 1 without the flag that a new
        // space needs.
        strcpy(req.blockBody.szVgPath, "/dev/vg1000");
        strcpy(req.blockBody.szVgUuid, "vgu");
        req.blockBody.designedPvCount = 1;
        req.pRaidUuidList = uuids.p;
        req.pDiskList = internal.p;
        req.szOldPath = row.old;
        drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
        // The list must be emptied before the new UUIDs go in; if they were only appended, "stale"
        // would still be in the result.
        QLIBCSzListPush(&b->pRaidUuids, "stale");
        ASSERT_EQ(DRAVSpaceBlockInit(&req, b.get()), row.result);
        if (row.result != 0) {
            // "/dev/" is five characters long, so index 5 is the first letter of the device name:
            // v for a group, m for an array.
            EXPECT_TRUE(log.Has(std::string(".*Bad ") + (row.old[5] == 'v' ? "VG" : "RAID") +
                                " path: \\[.*"));
            continue;
        }
        EXPECT_STREQ(b->szPath, row.path);
        EXPECT_EQ(b->type, 1u);
        EXPECT_EQ(b->hasLvm, 1u);
        EXPECT_STREQ(b->szVgUuid, "vgu");
        EXPECT_EQ(b->isCrossEbox, 0u);
        EXPECT_EQ(Uuids(*b), std::vector<std::string>{"o1"});
    }
}

TEST(SpaceBlockInit, BlockOfAnExistingSpace) {
    InternalAndUnitDisks();
    testsupport::InstallMdadm();
    // The disks of the space are searched for a stored block first. The fill has no magic, so the
    // first two requests find none and build the block from the space.
    for (const char *d : {"sda", "sdb", "sdc", "sdga"}) Disk(d);
    ArrayWithUuid(2, {"sda3", "sdb3"}, "11:22:33:44");
    ArrayWithUuid(3, {"sdc3", "sdga3"}, "55:66:77:88");
    // With ids 1 and 3 taken, the lowest free one is reuse_2. Counting on from the highest would
    // give reuse_4 instead.
    MetaReuseIds({"reuse_1", "reuse_3"});

    // A volume straight on an array without a block: made from the space, with
    // a fresh reuse id.
    auto volume = Space(DRAV_SPACE_TYPE_VOLUME, "/dev/md2", "/volume1", {{2, {"sda3", "sdb3"}}});
    SPACE_BLOCK_INIT req = {};
    req.kind = DRAV_BLOCK_INIT_SPACE;
    req.pSpace = volume.get();
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceBlockInit(&req, b.get()), 0);
    EXPECT_STREQ(b->szMagic, DRAV_BLOCK_MAGIC);
    EXPECT_EQ(b->version, 5u);
    EXPECT_EQ(b->type, 1u);
    EXPECT_STREQ(b->szPath, "/volume1");
    // The volume has no pVg, so the block has no group and the number of physical volumes stays 0.
    EXPECT_EQ(b->hasLvm, 0u);
    EXPECT_EQ(b->designedPvCount, 0u);
    EXPECT_STREQ(b->szReuseSpaceId, "reuse_2");
    EXPECT_EQ(Uuids(*b), std::vector<std::string>{"11:22:33:44"});

    // A pool: its group, and the array that joins it.
    auto pool = Space(DRAV_SPACE_TYPE_POOL, "/dev/vg1", "/dev/vg1", {{2, {"sda3", "sdb3"}}});
    pool->pVg = DRAVLvmVgInfoAlloc();
    strcpy(pool->pVg->path, "/dev/vg1");
    strcpy(pool->pVg->uuid, "vg-uuid");
    // The joining array adds one to this number: 1 + 1 = 2 in the block.
    pool->pVg->designedPvCount = 1;
    req.pSpace = pool.get();
    // md3 is not part of the pool in memory; its members and UUID come from what ArrayWithUuid set
    // up. One member is sdga, which lies in the unit.
    req.szRaidPath = "/dev/md3";
    drav::SpaceBlockPtr p(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceBlockInit(&req, p.get()), 0);
    EXPECT_EQ(p->type, 4u);
    EXPECT_EQ(p->hasLvm, 1u);
    EXPECT_STREQ(p->szVgPath, "/dev/vg1");
    EXPECT_STREQ(p->szVgUuid, "vg-uuid");
    EXPECT_EQ(p->designedPvCount, 2u) << "one more with the array that joins";
    EXPECT_EQ(p->isCrossEbox, 1u) << "md3 lies on an expansion unit";
    // The same id as for the volume above: making a block does not mark its id as taken.
    EXPECT_STREQ(p->szReuseSpaceId, "reuse_2");
    EXPECT_EQ(Uuids(*p), (std::vector<std::string>{"11:22:33:44", "55:66:77:88"}));

    // A stored old block is kept as it was read.
    Put("sda", Text("DRAVONIX_SUPER_BLOCK", 64) + BE(2) + BE(1) + Text("/volume7", 256) + BE(0) +
                   Text("", 128) + Text("", 256) + BE(0) + BE(1) + Text("m2", 64));
    req.pSpace = volume.get();
    req.szRaidPath = nullptr;
    ASSERT_EQ(DRAVSpaceBlockInit(&req, b.get()), 0);
    // Neither the version nor the missing reuse id is filled in while the stored block is read.
    // Raising the version belongs to writing and updating.
    EXPECT_EQ(b->version, 2u);
    EXPECT_STREQ(b->szPath, "/volume7");
    EXPECT_STREQ(b->szReuseSpaceId, "");
    // The UUID is the stored one, not the 11:22:33:44 that a lookup of md2 would give.
    EXPECT_EQ(Uuids(*b), std::vector<std::string>{"m2"});

    testsupport::LogCapture log;
    // The stored block on sda is still there, but the array that is to join cannot be found, and
    // that alone fails the request.
    req.szRaidPath = "/dev/md9";
    EXPECT_EQ(DRAVSpaceBlockInit(&req, b.get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to get RAID \\[/dev/md9\\] info"));
    auto empty = Space(DRAV_SPACE_TYPE_VOLUME, "/dev/md4", "/volume4", {});
    req.pSpace = empty.get();
    req.szRaidPath = nullptr;
    // A space without arrays has no disks to search. The enumeration gives 0, which is treated as
    // a failure here.
    EXPECT_EQ(DRAVSpaceBlockInit(&req, b.get()), -1);
    EXPECT_TRUE(log.Has(".*Failed to enum space disks, ret=0"));
}

// An update reads the stored block or makes one, swaps a UUID, recomputes the disk flag and writes
// the result to the disks of the space and to those listed in the request.
TEST(SpaceBlockUpdate, StoredOldBlockRaisedAndSpread) {
    InternalAndUnitDisks();
    testsupport::InstallMdadm();
    for (const char *d : {"sda", "sdb", "sdga"}) Disk(d);
    ArrayWithUuid(2, {"sda3", "sdb3"}, "11:22:33:44");
    auto volume = Space(DRAV_SPACE_TYPE_VOLUME, "/dev/md2", "/volume1", {{2, {"sda3", "sdb3"}}});
    const std::string v2 = Text("DRAVONIX_SUPER_BLOCK", 64) + BE(2) + BE(1) +
                           Text("/volume1", 256) + BE(0) + Text("", 128) + Text("", 256) + BE(1) +
                           BE(2) + Text("m2", 64) + Text("m7", 64);
    Put("sda", v2);
    Put("sdb", v2);
    SzList unit({"/dev/sdga"});
    // In order: the space, the path of an array that joins, the UUID to replace, its replacement,
    // and the extra disks. sdga belongs to no array of the volume, so only this list brings the
    // block to it.
    SPACE_BLOCK_UPDATE up = {volume.get(), nullptr, "m7", "m9", unit.p};
    ASSERT_EQ(DRAVSpaceBlockUpdate(&up), 0);
    for (const char *d : {"sda", "sdb", "sdga"}) {
        SCOPED_TRACE(d);
        drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
        ASSERT_EQ(DRAVSpaceDiskBlockGet((std::string("/dev/") + d).c_str(), b.get()), 1);
        EXPECT_EQ(b->version, 5u);
        // Checked in the raw bytes as well: the version follows the 64 bytes of magic, big-endian.
        EXPECT_EQ(DiskBytes(d).substr(kAt + 64, 4), BE(5));
        EXPECT_STREQ(b->szPath, "/volume1");
        EXPECT_EQ(b->designedPvCount, 1u);
        EXPECT_EQ(b->isCrossEbox, 1u) << "the new disk lies in a unit";
        // Version 2 stores no cache mode, so the reader's default of 3 is what gets written into
        // the version 5 block.
        EXPECT_EQ(b->cacheMode, 3u);
        EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"m2", "m9"}));
    }

    // An old UUID that the block lacks changes nothing; nor do the disks.
    SzList none({});
    // An empty list of disks is allowed, unlike the null list further down. Only sda and sdb are
    // left to compute the flag from, so it falls back to 0.
    SPACE_BLOCK_UPDATE same = {volume.get(), nullptr, "absent", "m0", none.p};
    ASSERT_EQ(DRAVSpaceBlockUpdate(&same), 0);
    drav::SpaceBlockPtr b(DRAVSpaceBlockAlloc());
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 1);
    EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"m2", "m9"}));
    EXPECT_EQ(b->isCrossEbox, 0u) << "recomputed over the space's own disks";

    // A block that cannot be made is written nowhere.
    const std::string before = DiskBytes("sda");
    testsupport::LogCapture log;
    // The array md9 does not exist, so making the block fails before the first write and sda keeps
    // its bytes.
    SPACE_BLOCK_UPDATE broken = {volume.get(), "/dev/md9", nullptr, nullptr, unit.p};
    EXPECT_EQ(DRAVSpaceBlockUpdate(&broken), -1);
    EXPECT_EQ(DiskBytes("sda"), before);
    SPACE_BLOCK_UPDATE noDisks = {volume.get(), nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(DRAVSpaceBlockUpdate(&noDisks), -1);
    EXPECT_EQ(DRAVSpaceBlockUpdate(nullptr), -1);
}
