// Writing the virtual-space layer status file: the entry text, setting and
// removing a space's line (through a new file renamed into place, then the
// archive copy), the layers of a space and the device of one layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "drav_vspace.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::Inode;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The set, delete and lookup calls, apart from DRAVVirtualSpaceLayerGet, take no path, so these
// two constants must match the paths the library uses by itself. The first file is the working
// status, the second the archive copy.
constexpr const char *kStatus = "/tmp/vspace_layer.status";
constexpr const char *kArchive = "/etc/space/vspace_layer.conf";

// Builds the hash through the address of the owner's pointer, which is what QLIBCSzHashSetValue
// takes, so the pointer held after the loop is the one returned. An empty list gives an allocated
// hash without items, a different input from a null hash.
qlibc::SzHashPtr Hash(const std::vector<std::pair<const char *, const char *>> &items) {
    qlibc::SzHashPtr h(QLIBCSzHashAlloc(512));
    for (const auto &[k, v] : items) QLIBCSzHashSetValue(qlibc::InOut(h), k, v);
    return h;
}

// The entry text comes back as malloc'd memory, which the owner frees after the copy into the
// string. A null result becomes "(null)", so a case with no text can be compared like the others
// instead of building a std::string from null.
std::string Text(const QLIBSZHASH *h) {
    qlibc::MallocPtr<char> s(DRAVVirtualSpaceLayerEntryToStr(h));
    return s != nullptr ? s.get() : "(null)";
}

void ApplianceWithArchiveDir() {
    testsupport::Appliance appliance;
    testsupport::MakeDirs("/etc/space");
}

}  // namespace

TEST(VspaceLayerWrite, EntryText) {
    // Items in the writer's order whatever the hash's; other names left out.
    auto h = Hash({{"REFERENCE", "/volume1"},
                   {"FCACHE", "/dev/mapper/cache2"},
                   {"UUID", "u2"},
                   {"other", "x"},
                   {"SPACE", "/dev/md2"},
                   {"HA", "/dev/drbd2"}});
    EXPECT_EQ(Text(h.get()),
              "SPACE:/dev/md2,HA:/dev/drbd2,FCACHE:/dev/mapper/cache2,REFERENCE:/volume1");
    // One layer item is enough for a text; neither SPACE nor REFERENCE has to be there.
    EXPECT_EQ(Text(Hash({{"SNAPSHOT_ORG", "/dev/mapper/o"}}).get()), "SNAPSHOT_ORG:/dev/mapper/o");
    // An empty hash gives a null pointer, not an empty string, just as a null hash does.
    EXPECT_EQ(Text(Hash({}).get()), "(null)");
    EXPECT_EQ(Text(nullptr), "(null)");
}

TEST(VspaceLayerWrite, SetReplaceRemove) {
    ApplianceWithArchiveDir();
    auto a = Hash({{"SPACE", "/dev/md2"},
                   {"HA", "/dev/drbd2"},
                   {"FCACHE", "/dev/mapper/c2"},
                   {"REFERENCE", "/volume1"}});
    // The first set starts with no status file and must create it, then leave the archive with the
    // same bytes.
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-2", a.get()), 0);
    const std::string line2 =
        "uuid-2=\"SPACE:/dev/md2,HA:/dev/drbd2,FCACHE:/dev/mapper/c2,REFERENCE:/volume1\"\n";
    EXPECT_EQ(ReadFile(kStatus), line2);
    EXPECT_EQ(ReadFile(kArchive), line2);
    auto b = Hash({{"SPACE", "/dev/vg1/volume_1"},
                   {"SNAPSHOT_ORG", "/dev/mapper/org1"},
                   {"REFERENCE", "/volume2"}});
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-1", b.get()), 0);
    const std::string line1 =
        "uuid-1=\"SPACE:/dev/vg1/volume_1,SNAPSHOT_ORG:/dev/mapper/org1,REFERENCE:/volume2\"\n";
    // A key without a line yet is added at the end, so uuid-1 follows uuid-2 though it sorts
    // before it.
    EXPECT_EQ(ReadFile(kStatus), line2 + line1);

    // A change of a line writes a new file and renames it into place.
    const ino_t before = Inode(kStatus);
    QLIBCSzHashSetValue(qlibc::InOut(a), "HA", "/dev/drbd9");
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-2", a.get()), 0);
    const std::string changed =
        "uuid-2=\"SPACE:/dev/md2,HA:/dev/drbd9,FCACHE:/dev/mapper/c2,REFERENCE:/volume1\"\n";
    // The replaced line keeps its place: uuid-2 stays first, with drbd9 for drbd2, and the line of
    // uuid-1 is carried over untouched.
    EXPECT_EQ(ReadFile(kStatus), changed + line1);
    EXPECT_NE(Inode(kStatus), before);
    EXPECT_EQ(ReadFile(kArchive), changed + line1);

    // What the lookup reads back (with its "UUID") is written back as it was.
    QLIBSZHASH *raw = QLIBCSzHashAlloc(512);
    const VSPACE_LAYER_KEY bySpace = {nullptr, "/dev/vg1/volume_1"};
    ASSERT_EQ(DRAVVirtualSpaceLayerGet(kStatus, &bySpace, &raw, nullptr), 0);
    // Ownership is taken only after the lookup, since the call gets the address of the raw pointer
    // and the owner must hold whatever pointer is there afterwards.
    qlibc::SzHashPtr back(raw);
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-1", back.get()), 0);
    EXPECT_EQ(ReadFile(kStatus), changed + line1);

    // Writing nothing, and a space left without layers.
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-1", Hash({}).get()), 0);
    EXPECT_EQ(ReadFile(kStatus), changed + line1);
    auto bare = Hash({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}});
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-2", bare.get()), 0);
    EXPECT_EQ(ReadFile(kStatus), line1);
    EXPECT_EQ(ReadFile(kArchive), line1);
    ASSERT_EQ(DRAVVirtualSpaceLayerSet("uuid-7", bare.get()), 0) << "no line to remove";
    EXPECT_EQ(ReadFile(kStatus), line1);

    // Texts that would break the line, its quotes or an item are refused.
    testsupport::LogCapture log;
    // In the first three rows the value is at fault: the comma would start a second HA item, the
    // quote would end the text early, and the newline would add a whole line for uuid-4. In the
    // last three the value is plain, so the refusal must come from the key.
    const struct {
        const char *key, *value;
    } bad[] = {
        {"uuid-3", "/dev/a,HA:/dev/b"}, {"uuid-3", "/dev/a\"x"}, {"uuid-3", "/dev/a\nuuid-4=\"x"},
        {"uuid=3", "/dev/a"},           {"uuid\"3", "/dev/a"},   {"", "/dev/a"}};
    for (const auto &row : bad) {
        auto h = Hash({{"SPACE", "/dev/md3"}, {"HA", row.value}, {"REFERENCE", "/volume3"}});
        EXPECT_EQ(DRAVVirtualSpaceLayerSet(row.key, h.get()), -1) << row.key << " " << row.value;
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    }
    EXPECT_EQ(DRAVVirtualSpaceLayerSet(nullptr, bare.get()), -1);
    EXPECT_EQ(DRAVVirtualSpaceLayerSet("uuid-3", nullptr), -1);
    // After all the refusals the file still holds just the line of uuid-1, so no refused call
    // wrote part of an entry.
    EXPECT_EQ(ReadFile(kStatus), line1);
}

TEST(VspaceLayerWrite, Delete) {
    ApplianceWithArchiveDir();
    EXPECT_EQ(DRAVVirtualSpaceLayerDelete("k1", 1), 0) << "no file";
    WriteFile(kStatus,
              "k1=\"SPACE:/dev/md2,HA:/dev/drbd2\"\nk2=\"SPACE:/dev/md3,HA:/dev/drbd3\"\n");
    ASSERT_EQ(DRAVVirtualSpaceLayerDelete("k1", 0), 0);
    EXPECT_EQ(ReadFile(kStatus), "k2=\"SPACE:/dev/md3,HA:/dev/drbd3\"\n");
    EXPECT_FALSE(testsupport::Exists(kArchive)) << "archived only when asked";
    // There is no line for k9, yet the call succeeds and still archives the status file as it
    // stands, which is how the k2 line gets there.
    ASSERT_EQ(DRAVVirtualSpaceLayerDelete("k9", 1), 0);
    EXPECT_EQ(ReadFile(kArchive), "k2=\"SPACE:/dev/md3,HA:/dev/drbd3\"\n");
    // A null key removes the whole status file rather than one line.
    ASSERT_EQ(DRAVVirtualSpaceLayerDelete(nullptr, 0), 0);
    EXPECT_FALSE(testsupport::Exists(kStatus));
}

TEST(VspaceLayerWrite, InitAndLayersOfASpace) {
    ApplianceWithArchiveDir();
    drav::SpaceInfoListPtr space(DRAVSpaceInfoAlloc());
    strcpy(space->szPath, "/dev/md2");
    strcpy(space->szReference, "/volume1");
    // The hash starts with leftovers on purpose. A count of 2 afterwards, with SPACE and REFERENCE
    // present, proves that HA and UUID were cleared and not merged.
    auto h = Hash({{"HA", "/dev/drbd0"}, {"UUID", "x"}});
    ASSERT_EQ(DRAVVirtualSpaceLayerInit(space.get(), qlibc::InOut(h)), 0);
    EXPECT_EQ(h->nItem, 2);
    EXPECT_STREQ(QLIBCSzHashGetValue(h.get(), "SPACE"), "/dev/md2");
    EXPECT_STREQ(QLIBCSzHashGetValue(h.get(), "REFERENCE"), "/volume1");
    // The address is valid but the hash behind it is null; the call refuses that instead of
    // allocating one.
    QLIBSZHASH *none = nullptr;
    EXPECT_EQ(DRAVVirtualSpaceLayerInit(space.get(), &none), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVVirtualSpaceLayerInit(nullptr, qlibc::InOut(h)), -1);

    // Starting from -1 shows that the call itself stores 0 when there is no file, rather than
    // leaving the caller's value alone.
    int mask = -1;
    ASSERT_EQ(DRAVVirtualSpaceLayerNumGet(space.get(), &mask), 0) << "no file";
    EXPECT_EQ(mask, 0);
    // The line for /dev/md2 comes second, so the layers of k3 must not leak into the mask.
    WriteFile(kStatus,
              "k3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/o3,REFERENCE:/volume2\"\n"
              "k2=\"SPACE:/dev/md2,HA:/dev/drbd2,SNAPSHOT_ORG:,FCACHE:/dev/mapper/c2\"\n");
    ASSERT_EQ(DRAVVirtualSpaceLayerNumGet(space.get(), &mask), 0);
    EXPECT_EQ(mask, DRAV_VSPACE_LAYER_HA | DRAV_VSPACE_LAYER_FCACHE) << "an empty item is no layer";
    // No line has this space, which counts as success with no layers, not as an error.
    strcpy(space->szPath, "/dev/md4");
    mask = -1;
    ASSERT_EQ(DRAVVirtualSpaceLayerNumGet(space.get(), &mask), 0);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(DRAVVirtualSpaceLayerNumGet(space.get(), nullptr), -1);
}

TEST(VspaceLayerWrite, DeviceOfALayer) {
    ApplianceWithArchiveDir();
    char dev[64];
    // Each reference fills one member and leaves the other null: byRef and absent search by
    // REFERENCE, bySpace by SPACE.
    const VSPACE_LAYER_REF byRef = {"/volume2", nullptr}, bySpace = {nullptr, "/dev/md2"},
                           absent = {"/volume9", nullptr};
    // Unlike the layer mask above, asking for a device without a status file is an error.
    EXPECT_EQ(DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_HA, &bySpace, dev, sizeof(dev)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x8100) << "no file";
    // The leading blank line must be skipped without spoiling the search.
    WriteFile(kStatus,
              "\n"
              "k2=\"SPACE:/dev/md2,HA:/dev/drbd2,FCACHE:/dev/mapper/c2,REFERENCE:/volume1\"\n"
              "k3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/o3,REFERENCE:/volume2\"\n");
    ASSERT_EQ(DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_FCACHE, &bySpace, dev, sizeof(dev)),
              0);
    EXPECT_STREQ(dev, "/dev/mapper/c2");
    ASSERT_EQ(
        DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_SNAPSHOT_ORG, &byRef, dev, sizeof(dev)), 0);
    EXPECT_STREQ(dev, "/dev/mapper/o3");
    testsupport::LogCapture log;
    // Each row breaks one thing and expects its own code. For the third, "/dev/mapper/c2" takes 15
    // bytes with its terminator, more than the 8 offered; dev itself has 64, so a larger room
    // would be untrue.
    const struct {
        int type;
        const VSPACE_LAYER_REF *ref;
        int room, code;
    } rows[] = {
        {DRAV_VSPACE_LAYER_HA, &byRef, 64, 0x2000},       // the entry lacks that layer
        {DRAV_VSPACE_LAYER_HA, &absent, 64, 0x0600},      // no entry
        {DRAV_VSPACE_LAYER_FCACHE, &bySpace, 8, 0x0100},  // no room
        {3, &bySpace, 64, 0x0D00},                        // two bits: no layer
        {DRAV_VSPACE_LAYER_HA, nullptr, 64, 0x0D00},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(DRAVVirtualSpaceLayerPathGet(row.type, row.ref, dev, row.room), -1) << row.code;
        EXPECT_EQ(QLIBCErrGet(), row.code);
    }
    EXPECT_TRUE(log.Has(".*Unknown vspace type: 3 "));

    // A line that does not parse answers only when no other holds the entry.
    WriteFile(kStatus,
              "k2 SPACE:/dev/md2,HA:/dev/drbd2\n"
              "k3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/o3,REFERENCE:/volume2\"\n");
    ASSERT_EQ(
        DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_SNAPSHOT_ORG, &byRef, dev, sizeof(dev)), 0);
    EXPECT_EQ(DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_HA, &bySpace, dev, sizeof(dev)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);
    EXPECT_TRUE(log.Has(".*failed to parse config entry: \\[k2 SPACE:/dev/md2,HA:/dev/drbd2\\].*"));
    EXPECT_FALSE(testsupport::Exists(kArchive)) << "a lookup archives nothing";
}

TEST(VspaceLayerWrite, HeldLockLeavesTheFile) {
    ApplianceWithArchiveDir();
    WriteFile(kStatus, "k1=\"SPACE:/dev/md2,HA:/dev/drbd2\"\n");
    // Another holder: flock separates open files, also within one process.
    int fd = open("/tmp/vspace_layer.lock", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The lock must be held before the calls below, and through its own open file, or it would not
    // conflict with the library's.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    testsupport::LogCapture log;
    auto h = Hash({{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd9"}});
    // Both calls would leave a visible trace if they ignored the lock: the set would write drbd9,
    // and the delete with a null key would remove the file.
    EXPECT_EQ(DRAVVirtualSpaceLayerSet("k1", h.get()), -1);
    EXPECT_EQ(DRAVVirtualSpaceLayerDelete(nullptr, 1), -1);
    EXPECT_EQ(ReadFile(kStatus), "k1=\"SPACE:/dev/md2,HA:/dev/drbd2\"\n");
    EXPECT_FALSE(testsupport::Exists(kArchive));
    EXPECT_TRUE(log.Has(".*failed to lock /tmp/vspace_layer.lock.*"));
    // Closing the only descriptor of this open file also releases the lock.
    close(fd);
}
