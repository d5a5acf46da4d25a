// Volume paths: roots and kinds, numbers of volume roots, and the order of
// volume lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "drav_storage.h"
#include "support/log_capture.h"

TEST(VolumePath, RootsAndKinds) {
    // The root is the leading part of the path that names the volume, with the rest cut off:
    // "/volume12abc" gives "/volume12". A USB share may be plain or carry two numbers, but
    // "usbshare1" alone is refused. SATA shares are looser, as "satasharefoo" still yields
    // "satashare".
    struct {
        const char *path;
        int result;
        const char *root;
        int kind;
    } const rows[] = {
        {"/volume1/share/dir", 0, "/volume1", 1},
        {"/volume1", 0, "/volume1", 1},
        {"/volume2.snap_3/share/x", 0, "/volume2.snap_3", 1},
        {"/volume12abc", 0, "/volume12", 1},
        {"/volumeX1/a", 0, "/volumeX1", 2},
        {"/volumeUSB1/usbshare1-2/a", 0, "/volumeUSB1/usbshare1-2", 4},
        {"/volumeUSB1/usbshare/a", 0, "/volumeUSB1/usbshare", 4},
        {"/volumeUSB1/usbshare", 0, "/volumeUSB1/usbshare", 4},
        {"/volumeUSB1/usbshare1", -1, "", 0},
        {"/volumeUSB1/usbsharex/a", -1, "", 0},
        {"/volumeSATA2/satashare1-3/b", 0, "/volumeSATA2/satashare1-3", 8},
        {"/volumeSATA2/satashare/b", 0, "/volumeSATA2/satashare", 8},
        {"/volumeSATA/satashare4-1/c", 0, "/volumeSATA/satashare4-1", 8},
        {"/volumeSATA/satashare/a", 0, "/volumeSATA/satashare", 8},
        {"/volumeSATA/satasharefoo", 0, "/volumeSATA/satashare", 8},
        {"/tmp/volume1", -1, "", 0},
        {"/volumeQ", -1, "", 0},
    };
    for (const auto &row : rows) {
        // The junk values make sure that a successful parse fills both the root and the kind.
        DRAV_VOLUME_PATH vol = {"untouched", -5};
        ASSERT_EQ(DRAVVolumePathParse(row.path, &vol), row.result) << row.path;
        // Output of a refused path is not compared, so the empty root and zero kind in those rows
        // carry no promise.
        if (row.result != 0) continue;
        EXPECT_STREQ(vol.szVolPath, row.root) << row.path;
        EXPECT_EQ(vol.kind, row.kind) << row.path;
    }
    DRAV_VOLUME_PATH vol;
    EXPECT_EQ(DRAVVolumePathParse(nullptr, &vol), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(VolumePath, NumbersOfVolumeRoots) {
    // The result is 1 for a recognised root, 0 for an unsupported one and -1 for null. A missing
    // number counts as 0, and a share below the root is ignored. Text directly after the number is
    // refused, so "/volume1.snap_2" fails here although DRAVVolumePathParse accepts a snapshot
    // root.
    struct {
        const char *path;
        int result;
        int number;
        int kind;
    } const rows[] = {
        {"/volume12", 1, 12, 1},
        {"/volume1/share", 1, 1, 1},
        {"/volume", 1, 0, 1},
        {"/volumeX3", 1, 3, 2},
        {"/volumeUSB3/x", 1, 3, 4},
        {"/volumeUSB", 1, 0, 4},
        {"/volumeSATA2/satashare", 1, 2, 8},
        {"/volumeSATA", 1, 0, 8},
        {"/volume1a", 0, 0, 0},
        {"/volume1.snap_2", 0, 0, 0},
        {"/volumeXa", 0, 0, 0},
        {"/tmp", 0, 0, 0},
    };
    for (const auto &row : rows) {
        // A new capture for each row keeps a message from an earlier refusal from satisfying this
        // one.
        testsupport::LogCapture log;
        DRAV_VOLUME_ID id = {-5, -5};
        ASSERT_EQ(DRAVVolumeTypeGet(row.path, &id), row.result) << row.path;
        if (row.result == 0) {
            EXPECT_TRUE(log.Has(".*NOT supported volume path: .*")) << row.path;
            continue;
        }
        EXPECT_EQ(id.number, row.number) << row.path;
        EXPECT_EQ(id.kind, row.kind) << row.path;
    }
    DRAV_VOLUME_ID id;
    EXPECT_EQ(DRAVVolumeTypeGet(nullptr, &id), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(VolumeList, SortedByNumberKeepingTheOrderOfEquals) {
    const int numbers[] = {3, 1, 2, 1, 0};
    DRAVVOLINFOLIST *list = nullptr;
    // Prepending from the last number to the first leaves the list in array order: 3, 1, 2, 1, 0.
    for (int i = 4; i >= 0; --i) {
        auto *node = static_cast<DRAVVOLINFOLIST *>(calloc(1, sizeof(DRAVVOLINFOLIST)));
        node->number = numbers[i];
        node->kind = i;  // the position before the sort
        node->next = list;
        list = node;
    }
    // Sorting relinks the nodes and may change the head, so the returned pointer has to replace
    // the old one.
    list = DRAVVolInfoListSort(list);
    std::vector<std::pair<int, int>> got;
    for (auto *p = list; p != nullptr; p = p->next) got.push_back({p->number, p->kind});
    // The two nodes numbered 1 stood at positions 1 and 3 and must keep that order, which an
    // unstable sort could swap.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {1, 3}, {2, 2}, {3, 0}}));
    DRAVVolInfoListFree(list);
    DRAVVolInfoListFree(nullptr);
    EXPECT_EQ(DRAVVolInfoListSort(nullptr), nullptr);
}
