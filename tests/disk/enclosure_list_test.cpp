// Serialized enclosure lists: the stored form, the in-memory copies, the
// process cache and the shared snapshot file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav_disk.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sas_fixture.h"

using testsupport::SasTopology;
using testsupport::WriteFile;

namespace {

// Both halves of the address are nonzero, so a swapped or lost 32-bit half is noticed.
constexpr uint64_t kHead = 0x500605b000000100ULL;
constexpr uint64_t kUnit = 0x500605b000000200ULL;

// Reads four bytes with the lowest first: 90 01 00 00 gives 400. The cast keeps bytes from 0x80 up
// from being sign-extended into the higher bits. The caller must keep at + 3 inside the string, as
// the index is not checked.
uint32_t U32(const std::string &s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A head unit with disks in slots 1 and 10 and one cache disk, as read.
ENCLOSURE_INFO *HeadRecord() {
    // The caller owns the record and frees it with DRAVEnclosureInfoFree. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    ENCLOSURE_INFO *info = nullptr;
    EXPECT_EQ(DRAVEnclosureInfoInit(&info, 1), 0);
    info->ullSasAddr = kHead;
    info->handler.ullSasAddr = kHead;
    strcpy(info->szModel, "Dravonix-HN27846kv+");
    strcpy(info->handler.szSesNode, "sg3");
    strcpy(info->handler.szExpander, "expander-0:1");
    info->handler.valid = 1;
    // The index is the slot less one, and the value is the disk number: disk 4 sits in slot 1,
    // disk 13 in slot 10.
    info->pDisks[0] = 4;
    info->pDisks[9] = 13;
    info->pCaches[1] = 12;
    info->ports[0].ullRemoteSasAddr = kUnit;
    info->ports[0].remotePort = 1;
    return info;
}

// The stored form of a list.
std::string Stored(const ENCLOSURE_LIST *list) {
    // Two steps: the list is first packed into one block whose links are pointers into mem, then
    // those links become offsets, so that the bytes mean the same at another address.
    std::vector<char> mem(4096);
    int n = EnclosureListSerialize(list, mem.data(), static_cast<int>(mem.size()));
    EXPECT_GT(n, 0);
    auto *serialized = reinterpret_cast<ENCLOSURE_LIST *>(mem.data());
    std::string stored(4096, '\0');
    int cb = EnclosureListSerializedToOffsets(serialized, stored.data(), 4096);
    EXPECT_GT(cb, 0);
    // A failed call returns a negative size, which would turn into a huge length if cast as it is.
    stored.resize(cb > 0 ? static_cast<size_t>(cb) : 0);
    return stored;
}

}  // namespace

TEST(EnclosureList, StoredFormOfAHeadUnitAndItsRoundTrip) {
    // Ties the node sg3 of HeadRecord to id 5. It must be in place before the list is stored,
    // since the id is written into the block.
    WriteFile("/tmp/sas_enclosure_id_mapping", "/dev/sg3=\"5\"\n");
    ENCLOSURE_INFO *info = HeadRecord();
    ENCLOSURE_LIST node = {info, nullptr, 0};
    std::string stored = Stored(&node);
    // The parts in order: list node, record, ten disk numbers of 4 bytes, two cache numbers, two
    // ports of 20 bytes, and the enclosure id.
    ASSERT_EQ(stored.size(), 12u + 296 + 40 + 8 + 40 + 4);
    EXPECT_EQ(U32(stored, 0), 12u);  // info
    EXPECT_EQ(U32(stored, 4), 0u);   // next: the last block
    EXPECT_EQ(U32(stored, 12 + 16), 10u);
    EXPECT_EQ(U32(stored, 12 + 24), static_cast<uint32_t>(kHead));
    EXPECT_EQ(U32(stored, 12 + 28), static_cast<uint32_t>(kHead >> 32));
    // These three offsets count from the record, not from the start of the block: the disks at 296
    // are at byte 12 + 296 = 308. The caches follow at 296 + 40 = 336 and the ports at 336 + 8 =
    // 344.
    EXPECT_EQ(U32(stored, 12 + 104), 296u);
    EXPECT_EQ(U32(stored, 12 + 112), 336u);
    EXPECT_EQ(U32(stored, 12 + 292), 344u);
    EXPECT_EQ(U32(stored, 12 + 296), 4u);                                // slot 1
    EXPECT_EQ(U32(stored, 12 + 336 + 4), 12u);                           // cache slot 2
    EXPECT_EQ(U32(stored, 12 + 344 + 4), static_cast<uint32_t>(kUnit));  // port 1's remote
    // HeadRecord sets neither valid nor direction on its ports, so these values are not its own.
    EXPECT_EQ(U32(stored, 12 + 344 + 12), 1u);                           // valid
    EXPECT_EQ(U32(stored, 12 + 344 + 16), 1u);                           // direction: down
    EXPECT_EQ(std::string(&stored[12 + 128]), "sg3");
    EXPECT_EQ(U32(stored, 396), 5u) << "the enclosure id behind the ports";

    ENCLOSURE_LIST *copy = nullptr;
    ASSERT_EQ(EnclosureListDeserialize(stored.data(), static_cast<int>(stored.size()), &copy), 0);
    ASSERT_EQ(EnclosureSerializedListIsValid(copy), 1);
    EXPECT_EQ(copy->next, nullptr);
    const ENCLOSURE_INFO *c = copy->info;
    EXPECT_EQ(c->ullSasAddr, kHead);
    EXPECT_EQ(std::vector<int>(c->pDisks, c->pDisks + 10),
              std::vector<int>(info->pDisks, info->pDisks + 10));
    EXPECT_EQ(c->pCaches[1], 12);
    EXPECT_EQ(c->ports[0].ullRemoteSasAddr, kUnit);
    EXPECT_EQ(c->ports[1].direction, 1);
    EXPECT_STREQ(c->handler.szExpander, "expander-0:1");
    int id = 0;
    // The id is no field of the record; it is found behind the ports, which works only for a
    // record inside a serialized block. That is why the plain record below gets -1 and a size of
    // 0.
    ASSERT_EQ(EnclosureSerializedIdGet(c, &id), 0);
    EXPECT_EQ(id, 5);
    EXPECT_GT(EnclosureSerializedRecordSize(c), 0);
    EXPECT_EQ(Stored(copy), stored) << "the copy stores back to the same bytes";
    // A record outside a serialized block has no stored id.
    EXPECT_EQ(EnclosureSerializedIdGet(info, &id), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(EnclosureSerializedRecordSize(info), 0);

    // A copy whose layout was altered is not freed.
    int *disks = copy->info->pDisks;
    // The pointer still leads into the same block, just not to where the layout puts the disks.
    // The refused free leaves the copy intact, so the pointer must be put back or the block could
    // not be released.
    copy->info->pDisks = copy->info->pCaches;
    EXPECT_EQ(EnclosureSerializedListFree(copy), -1);
    copy->info->pDisks = disks;
    EXPECT_EQ(DRAVEnclosureListCacheFree(copy), 0);
    EXPECT_EQ(DRAVEnclosureListSnapshotFree(nullptr), -1);
    DRAVEnclosureInfoFree(info);
}

TEST(EnclosureList, SerializerAndReaderRefuseWhatDoesNotFit) {
    ENCLOSURE_INFO *head = HeadRecord();
    ENCLOSURE_INFO *unit = nullptr;
    // This type has twelve disk slots, four ports and no cache slots, so index 11 below is the
    // last disk.
    ASSERT_EQ(DRAVEnclosureInfoInit(&unit, 2), 0);
    unit->pDisks[11] = 30;
    ENCLOSURE_LIST second = {unit, nullptr, 1};
    ENCLOSURE_LIST first = {head, &second, 1};
    std::vector<char> mem(4096);
    int n = EnclosureListSerialize(&first, mem.data(), 4096);
    ASSERT_GT(n, 0);
    // n is the exact size needed, so one byte less has to fail. The 8 bytes tried next do not even
    // hold the 12-byte list node.
    EXPECT_EQ(EnclosureListSerialize(&first, mem.data(), n - 1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0100);
    EXPECT_EQ(EnclosureListSerialize(&first, mem.data(), 8), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0100);
    EXPECT_EQ(EnclosureListSerialize(nullptr, mem.data(), 4096), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    ENCLOSURE_LIST empty = {nullptr, nullptr, 0};
    EXPECT_EQ(EnclosureListSerialize(&empty, mem.data(), 4096), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    std::string stored = Stored(&first);
    // The first block takes 400 bytes. In the second the ports follow the 48 bytes of disks
    // directly, as there are no caches.
    ASSERT_EQ(stored.size(), 400u + 12 + 296 + 48 + 80 + 4);
    EXPECT_EQ(U32(stored, 4), 400u) << "next: the second block's offset";
    EXPECT_EQ(U32(stored, 400 + 12 + 112), 0u) << "no cache numbers";
    EXPECT_EQ(U32(stored, 400 + 8), 1u);
    ENCLOSURE_LIST *copy = nullptr;
    ASSERT_EQ(EnclosureListDeserialize(stored.data(), static_cast<int>(stored.size()), &copy), 0);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->info->pDisks[11], 30);
    EXPECT_EQ(copy->next->info->pCaches, nullptr);
    EXPECT_EQ(copy->next->notReady, 1);
    EXPECT_EQ(EnclosureSerializedListFree(copy), 0);

    // Stored lists whose offsets do not match their layout or their size.
    struct {
        const char *what;
        size_t at;
        uint32_t value;
        size_t size;
    } const bad[] = {
        {"cut short", 0, 12, stored.size() - 1},
        {"next too far", 4, 404, stored.size()},
        {"disks elsewhere", 12 + 104, 300, stored.size()},
        {"huge disk count", 12 + 16, 0x7fffffff, stored.size()},
        {"info elsewhere", 0, 16, stored.size()},
    };
    // Each row overwrites one word of a good list. The first writes the 12 that is already there,
    // so only its size is wrong. The huge count times 4 bytes would wrap in 32 bits, so a size
    // check done carelessly could let it pass.
    for (const auto &row : bad) {
        std::string s = stored;
        // Writes the lowest byte first, the reverse of U32: 404 becomes 94 01 00 00.
        for (int i = 0; i < 4; i++) s[row.at + i] = static_cast<char>(row.value >> (8 * i));
        // The pointer still holds the list freed above, and the check for null below needs a clean
        // start.
        copy = nullptr;
        EXPECT_EQ(EnclosureListDeserialize(s.data(), static_cast<int>(row.size), &copy), -1)
            << row.what;
        EXPECT_EQ(copy, nullptr);
    }
    DRAVEnclosureInfoFree(head);
    DRAVEnclosureInfoFree(unit);
}

TEST(EnclosureList, Snapshot) {
    testsupport::LogCapture log;
    // A junk value instead of null shows that the call itself clears the pointer when it fails.
    ENCLOSURE_LIST *copy = reinterpret_cast<ENCLOSURE_LIST *>(1);
    EXPECT_EQ(DRAVEnclosureListSnapshotGet(&copy), -1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(log.Has(".*Failed to stat shared status file, errno:2"));

    ENCLOSURE_INFO *info = HeadRecord();
    ENCLOSURE_LIST node = {info, nullptr, 0};
    // The writer's buffer may be longer than the list: the rest is ignored.
    WriteFile("/tmp/.encSnapShot", Stored(&node) + std::string(600, '\0'));
    ASSERT_EQ(DRAVEnclosureListSnapshotGet(&copy), 0);
    EXPECT_EQ(copy->info->pDisks[9], 13);
    EXPECT_EQ(DRAVEnclosureListSnapshotFree(copy), 0);

    // Seven bytes are fewer than one list node, so the file is read but cannot be turned into a
    // list.
    WriteFile("/tmp/.encSnapShot", "garbage");
    EXPECT_EQ(DRAVEnclosureListSnapshotGet(&copy), -1);
    EXPECT_TRUE(log.Has(".*failed to transfer list info from read buffer"));
    DRAVEnclosureInfoFree(info);
}

TEST(EnclosureList, SnapshotShorterThanItsStatSize) {
    // A sysfs attribute reports a size of a page and reads shorter.
    const char *attr = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    // Needs a kernel that has this attribute and reports a size for it.
    if (stat(attr, &st) != 0 || st.st_size <= 0) GTEST_SKIP() << attr << " is missing";
    // stat and open follow the link, so the library meets the attribute under the snapshot's name.
    // symlink fails if the path exists, so no snapshot may be left there.
    ASSERT_EQ(symlink(attr, "/tmp/.encSnapShot"), 0);
    testsupport::LogCapture log;
    ENCLOSURE_LIST *copy = nullptr;
    EXPECT_EQ(DRAVEnclosureListSnapshotGet(&copy), -1);
    EXPECT_TRUE(log.Has(".*Failed to read whole file information, read size:[0-9]+, errno:[0-9]+"));
}

TEST(EnclosureList, CacheRebuildsWhenTheNamesChange) {
    SasTopology sas;
    testsupport::CoverWithTmpfs("/sys/block");
    sas.Expander("0:1", kHead, testsupport::kHeadProduct, "sg3");
    // 16 stands for slot 1 and 17, further down, for slot 2; the number after it is the disk
    // number expected in pDisks.
    sas.Disk("0:1", kHead, 16, 1, 0x5000c50000000001ULL);
    WriteFile("/tmp/sas_enclosure_id_mapping", "/dev/sg3=\"1\"\n");

    ENCLOSURE_LIST *a = nullptr;
    ASSERT_EQ(DRAVEnclosureListCacheGet(&a), 0);
    EXPECT_EQ(a->info->pDisks[0], 1);
    int id = 0;
    ASSERT_EQ(EnclosureSerializedIdGet(a->info, &id), 0);
    EXPECT_EQ(id, 1);

    // With the names unchanged nothing is read again: not even a target that went away.
    sas.SmpTarget(kHead, false);
    ENCLOSURE_LIST *b = nullptr;
    ASSERT_EQ(DRAVEnclosureListCacheGet(&b), 0);
    // Each caller frees its own copy: a outlives b and the rebuilds below, and is freed last.
    EXPECT_NE(a, b) << "a copy of its own";
    EXPECT_EQ(b->info->pDisks[0], 1);
    EXPECT_EQ(DRAVEnclosureListCacheFree(b), 0);

    // A new block device forces a rebuild, which fails while the target is gone
    // and keeps the list it had.
    testsupport::LogCapture log;
    testsupport::MakeDirs("/sys/block/sas2");
    EXPECT_EQ(DRAVEnclosureListCacheGet(&b), -1);
    EXPECT_TRUE(log.Has(".*failed to get serialized enclosure list"));
    // The target is still gone, yet this call succeeds: the failed try has already taken note of
    // the new name, so nothing looks changed. The rebuild is not tried again until the names
    // change once more.
    ASSERT_EQ(DRAVEnclosureListCacheGet(&b), 0);
    EXPECT_EQ(b->info->pDisks[0], 1);
    EXPECT_EQ(DRAVEnclosureListCacheFree(b), 0);

    sas.SmpTarget(kHead, true);
    sas.Disk("0:1", kHead, 17, 2, 0x5000c50000000002ULL);
    // Bringing the target back is not enough by itself; this further name is what sets off the
    // rebuild that finds disk 2.
    testsupport::MakeDirs("/sys/block/sas3");
    ASSERT_EQ(DRAVEnclosureListCacheGet(&b), 0);
    EXPECT_EQ(b->info->pDisks[1], 2) << "sas2 is in slot 2 now";
    EXPECT_EQ(DRAVEnclosureListCacheFree(b), 0);
    EXPECT_EQ(DRAVEnclosureListCacheFree(a), 0);
}

TEST(EnclosureList, NotReadyListIsBuiltAgain) {
    SasTopology sas;
    sas.Expander("0:1", kHead, testsupport::kHeadProduct);
    sas.Expander("0:2", kUnit, testsupport::kUnitProduct);
    sas.Cable(kHead, true, 1, kUnit, false, 1);
    sas.SmpTarget(kUnit, false);
    ENCLOSURE_LIST *list = nullptr;
    // A unit that is cabled but does not answer is no failure: the call returns 0 with the head
    // unit alone and marks the list as not ready.
    ASSERT_EQ(DRAVEnclosureListCacheGet(&list), 0);
    EXPECT_EQ(list->notReady, 1);
    EXPECT_EQ(list->next, nullptr);
    DRAVEnclosureListCacheFree(list);
    sas.SmpTarget(kUnit, true);
    // No block device name was added in between, so an ordinary cached list would be handed out
    // again. The notReady mark is what makes this call read the units anew.
    ASSERT_EQ(DRAVEnclosureListCacheGet(&list), 0);
    EXPECT_EQ(list->notReady, 0);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->info->ullSasAddr, kUnit);
    DRAVEnclosureListCacheFree(list);
}
