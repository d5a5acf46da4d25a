// The space block at byte 20480 of a member's whole disk: its layouts in every
// version, byte for byte, what the reader accepts and what it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav/owners.h"
#include "drav_space.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"

namespace {

constexpr size_t kDiskBytes = 64 * 1024;
constexpr size_t kAt = 20480;

std::string BE(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string LE(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
std::string Text(const std::string &s, size_t width) {
    std::string out = s.substr(0, width - 1);
    out.resize(width, '\0');
    return out;
}

// The image the layout of a version gives, written out field by field.
std::string Image(uint32_t version, const std::vector<std::string> &uuids) {
    std::string img =
        Text("DRAVONIX_SUPER_BLOCK", 64) + BE(version) + BE(1) + Text("/volume1", 256);
    if (version >= 4) img += Text("reuse_2", 128) + Text("first & \"only\"", 512);
    if (version >= 3) img += BE(1);
    if (version == 5) img += BE(7) + Text("c-uuid", 256);
    img += BE(1) + Text("/dev/vg1", 128) + Text("vg-uuid", 256) + BE(3);
    if (version >= 2) {
        img += BE(static_cast<uint32_t>(uuids.size()));
        for (const auto &u : uuids) img += Text(u, 64);
    }
    return img;
}

void Disk(const std::string &name) {
    testsupport::WriteFile("/dev/" + name, std::string(kDiskBytes, '\xAA'));
}

std::string DiskBytes(const std::string &name) {
    return testsupport::ReadFile("/dev/" + name);
}

void Put(const std::string &name, const std::string &img) {
    std::string bytes = DiskBytes(name);
    bytes.replace(kAt, img.size(), img);
    testsupport::WriteFile("/dev/" + name, bytes);
}

struct SzList {
    QLIBSZLIST *p = QLIBCSzListAlloc(512);
    explicit SzList(const std::vector<std::string> &items) {
        for (const auto &i : items) QLIBCSzListPush(&p, i.c_str());
    }
    ~SzList() { QLIBCSzListFree(p); }
};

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

std::vector<std::string> Uuids(const DRAV_BLOCK &b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.pRaidUuids->nItem; ++i) out.emplace_back(QLIBCSzListGet(b.pRaidUuids, i));
    return out;
}

}  // namespace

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
            Disk("sda");
            SzList disks({"/dev/sda3"});
            auto b = Filled(version, uuids);
            ASSERT_EQ(DRAVSpaceDiskBlockSet(disks.p, b.get()), 0);
            // Versions 1 and 2 are written in the current layout.
            uint32_t written = version <= 2 ? 5 : version;
            std::string img = Image(written, uuids);
            std::string bytes = DiskBytes("sda");
            ASSERT_EQ(bytes.size(), kDiskBytes);
            EXPECT_EQ(bytes.substr(0, kAt), std::string(kAt, '\xAA'));
            EXPECT_EQ(bytes.substr(kAt, img.size()), img);
            EXPECT_EQ(bytes.substr(kAt + img.size()),
                      std::string(kDiskBytes - kAt - img.size(), '\xAA'));
            drav::SpaceBlockPtr back(DRAVSpaceBlockAlloc());
            ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sda", back.get()), 1);
            EXPECT_EQ(back->version, written);
            EXPECT_STREQ(back->szPath, "/volume1");
            EXPECT_STREQ(back->szVgUuid, "vg-uuid");
            EXPECT_EQ(back->designedPvCount, 3u);
            EXPECT_EQ(back->isCrossEbox, written >= 3 ? 1u : 0u);
            EXPECT_STREQ(back->szDesc, written >= 4 ? "first & \"only\"" : "");
            EXPECT_EQ(back->cacheMode, written == 5 ? 7u : 3u);
            std::vector<std::string> expected = uuids;
            for (auto &u : expected) u = u.substr(0, 63);
            EXPECT_EQ(Uuids(*back), expected);
        }
    }
    Disk("sda");
    SzList disks({"/dev/sda"});
    EXPECT_EQ(DRAVSpaceDiskBlockSet(disks.p, Filled(5, {"a", "b"}).get()), 0);
    EXPECT_EQ(DiskBytes("sda").substr(kAt + 1756, 4), std::string(4, '\xAA'))
        << "two arrays take 1756 bytes";
}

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
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb2", b.get()), 1);
    EXPECT_EQ(b->version, 1u);
    EXPECT_EQ(b->type, 4u);
    EXPECT_EQ(b->hasLvm, 1u);
    EXPECT_EQ(b->designedPvCount, 2u);
    EXPECT_STREQ(b->szVgPath, "/dev/vg2");
    EXPECT_EQ(b->pRaidUuids->nItem, 0);
    // Version 2 is big-endian even where a first byte is not zero.
    std::string v2 = Text("DRAVONIX_SUPER_BLOCK", 64) + BE(2) + BE(0x01000002) +
                     Text("/volume2", 256) + BE(0) + Text("", 128) + Text("", 256) +
                     BE(0x02000000) + BE(1) + Text("m2", 64);
    Put("sdb", v2);
    ASSERT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 1);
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
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), -1);
    EXPECT_TRUE(log.Has(".*bad dravblock version 6 of /dev/sdb"));
    Put("sdb", Text("DRAVONIX_SUPER_BLOCK", 64) + BE(0));
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 0);
    Put("sdb", Text("SOMETHING_ELSE", 64) + BE(5));
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), 0);
    // A block cut short fails in its part of the layout.
    testsupport::WriteFile("/dev/sdb", std::string(kAt, '\0') + Text("DRAVONIX_SUPER_BLOCK", 64) +
                                           BE(5) + BE(1) + Text("/volume1", 256));
    EXPECT_EQ(DRAVSpaceDiskBlockGet("/dev/sdb", b.get()), -1);
    EXPECT_TRUE(log.Has(".*failed to read space info from disk dravblock"));

    // Removal: 1368 zero bytes, and no block afterwards.
    Disk("sdb");
    ASSERT_EQ(DRAVSpaceDiskBlockSet(sdb.p, Filled(5, {"a"}).get()), 0);
    const std::string written = DiskBytes("sdb");
    ASSERT_EQ(DRAVSpaceDiskBlockRemove(sdb.p), 0);
    std::string bytes = DiskBytes("sdb");
    EXPECT_EQ(bytes.substr(kAt, 1368), std::string(1368, '\0'));
    EXPECT_EQ(bytes.substr(kAt + 1368), written.substr(kAt + 1368)) << "nothing past the layout";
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
            DRAVRaidDiskListPush(&r->disks, disk);
        }
        ASSERT_GE(DRAVRaidListPush(&space->pRaidList, r), 0);
    }
    SzList disks({});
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
    ASSERT_EQ(DRAVSpaceBlockGet(space.get(), b.get()), 1);
    EXPECT_EQ(Uuids(*b), (std::vector<std::string>{"m2", "m3"}));
    ASSERT_EQ(DRAVSpaceBlockRemove(space.get()), 0);
    EXPECT_EQ(DRAVSpaceBlockGet(space.get(), b.get()), 0);
    EXPECT_EQ(DRAVSpaceRaidBlockGet(space->pRaidList->info, b.get()), 0);
}
