// File and directory copy between real volumes: an ext4 and an ext2 image on
// loop devices and tmpfs volumes that the machine fixture types as FAT, with
// rows of (source, destination, copy or move, options) over one small tree,
// the refusals and cancels of one file, links planted at destinations, and a
// move killed at random moments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drav_share.h"
#include "drav_storage.h"
#include "support/appliance.h"
#include "support/copy_tree.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/kill_moments.h"
#include "support/loop_device.h"
#include "support/mounts.h"
#include "support/tree.h"

using testsupport::Exists;
using testsupport::Golden;
using testsupport::MakeDirs;
using testsupport::PlantSideFiles;
using testsupport::PlantTree;
using testsupport::ReadFile;
using testsupport::RelativeStamps;
using testsupport::RelativeTree;
using testsupport::SetStamp;
using testsupport::Stamps;
using testsupport::Tree;
using testsupport::WithoutSideFiles;
using testsupport::WriteFile;

namespace {

// The library's own chunk size, used below to build exact progress values and a file length that
// puts a cancel in the middle of a file.
constexpr int64_t kChunk = DRAV_COPY_CHUNK;

// What the callbacks saw; the option record has no context pointer.
struct Seen {
    // The (chunk, done) pairs in call order, so a test can compare the whole sequence and not just
    // the last report.
    std::vector<std::pair<int64_t, int64_t>> progress;
    // The path is stored as a std::string, so an entry stays valid after the callback's pointer is
    // gone.
    std::vector<std::pair<std::string, int>> errors;
    int cancelAfter = -1;  // pfnCancel answers 1 from this call on (-1 never)
    int cancelCalls = 0;
};
// Shared by the three callbacks and the test bodies. It keeps adding up over several library calls
// until Watched() or an explicit assignment clears it.
Seen g_seen;

void OnProgress(int64_t chunk, int64_t done) {
    g_seen.progress.emplace_back(chunk, done);
}
void OnError(const char *szPath, int code) {
    g_seen.errors.emplace_back(szPath, code);
}
// The call number is taken before the increment, so it counts from 0. With cancelAfter = 2, calls
// 0 and 1 answer 0 and call 2 is the first to answer 1; any later call answers 1 as well.
int OnCancel() {
    int call = g_seen.cancelCalls++;
    return g_seen.cancelAfter >= 0 && call >= g_seen.cancelAfter ? 1 : 0;
}

// Options with the recording callbacks, everything else 0.
DRAV_COPY_OPTION Watched() {
    // This also sets cancelAfter back to -1, so a test that wants a cancel has to set it after
    // calling Watched(), not before.
    g_seen = Seen{};
    DRAV_COPY_OPTION opt{};
    opt.pfnProgress = OnProgress;
    opt.pfnError = OnError;
    opt.pfnCancel = OnCancel;
    return opt;
}

// The map is taken by value, so the caller's snapshot keeps its entries and can still be compared
// with the source later. A key that is not in the map is ignored.
template <typename Map>
Map Without(Map m, const std::vector<std::string> &keys) {
    for (const auto &k : keys) m.erase(k);
    return m;
}

// An ext4 image at "/volume1", an ext2 image at "/volume2" (both without
// access-time updates, so that reading a copy does not change it), a 5 GiB
// tmpfs typed FAT at "/volume3" and the ACL tool's stand-in.
class CopyVolumes : public ::testing::Test {
  protected:
    // If the first image cannot be set up, the machine is taken to have no loop devices and the
    // test is skipped. Once that one works, trouble with the second image is a real failure.
    void SetUp() override {
        ext4_ = std::make_unique<testsupport::LoopDevice>("/dev/dravcopy1", 64, "ext4");
        if (!ext4_->Ok()) GTEST_SKIP() << ext4_->Reason();
        ext2_ = std::make_unique<testsupport::LoopDevice>("/dev/dravcopy2", 64, "ext2");
        ASSERT_TRUE(ext2_->Ok()) << ext2_->Reason();
        Mount("/dev/dravcopy1", "/volume1", "ext4");
        Mount("/dev/dravcopy2", "/volume2", "ext2");
        // The volume is larger than 4 GiB so that the big file test meets the FAT size limit and
        // not a lack of room: 4294967295 bytes still fit into 5 GiB.
        testsupport::MountTmpfs("fatvol", "/volume3", 5120);
        MakeDirs("/.machine-fixture");
        // Without this line the library would see an ordinary tmpfs, and the rows about FAT names,
        // owners, "._" files and the size limit would test nothing.
        WriteFile("/.machine-fixture/fstype", "/volume3 1\n");
        testsupport::Appliance().StandIn("/usr/drav/bin/dravacltool");
    }
    // gtest runs this after a skipped or failed SetUp too, so each step has to cope with volumes
    // and devices that were never set up. The file systems go first, because a loop device stays
    // busy while it is mounted.
    void TearDown() override {
        mounts_.UnmountAll();
        (void)umount("/volume3");
        // Resetting an empty unique_ptr does nothing, which covers a SetUp that stopped before
        // creating the second or even the first device.
        ext2_.reset();
        ext4_.reset();
    }
    void Mount(const char *dev, const char *at, const char *type) { mounts_.Mount(dev, at, type); }

  private:
    std::unique_ptr<testsupport::LoopDevice> ext4_, ext2_;
    testsupport::Mounts mounts_;
};

// One case of the tree test. The defaults describe a plain copy with a NULL option record, and the
// designated initializers in the table must follow the order of these fields.
struct Row {
    const char *name;
    const char *from, *to;  // volume roots
    bool move = false;
    // When false, the record is still filled in but not passed, so the callbacks stay silent and
    // the progress check is left out for that row.
    bool options = false;  // an option record (else NULL)
    int keepOwner = 0;
    // With keepOwner 0, ids of 0:0 do not mean root: the moves to ext2 leave them at 0 and expect
    // 1024:100, the same owner as with no record at all.
    unsigned uid = 0, gid = 0;       // of the record
    // Signed, unlike the ids of the record, so that -1 can stand apart from a real id. The FAT row
    // leaves both at 0 and so expects 0:0.
    int ownerUid = 0, ownerGid = 0;  // of the copies; -1 the source's
    bool renamed = false;            // the same volume: one rename
};

// Each row plants a fresh tree, works out from the source what should arrive, runs the call, then
// checks the destination, what is left of the source, and the callbacks.
TEST_F(CopyVolumes, TreeRowsAcrossKindsOfVolume) {
    const Row rows[] = {
        {.name = "ext4 to ext2, copy, no options: 1024:100",
         .from = "/volume1",
         .to = "/volume2",
         .ownerUid = 1024,
         .ownerGid = 100},
        {.name = "ext4 to ext2, copy, keep owner",
         .from = "/volume1",
         .to = "/volume2",
         .options = true,
         .keepOwner = 1,
         .ownerUid = -1,
         .ownerGid = -1},
        {.name = "ext2 to ext4, copy, given owner",
         .from = "/volume2",
         .to = "/volume1",
         .options = true,
         .uid = 1030,
         .gid = 105,
         .ownerUid = 1030,
         .ownerGid = 105},
        {.name = "ext4 to ext2, move",
         .from = "/volume1",
         .to = "/volume2",
         .move = true,
         .options = true,
         .ownerUid = 1024,
         .ownerGid = 100},
        {.name = "ext4 to ext4, move: a rename",
         .from = "/volume1",
         .to = "/volume1",
         .move = true,
         .options = true,
         .ownerUid = -1,
         .ownerGid = -1,
         .renamed = true},
        {.name = "ext4 to FAT, copy: no owner set",
         .from = "/volume1",
         .to = "/volume3",
         .options = true},
        {.name = "FAT to ext2, move",
         .from = "/volume3",
         .to = "/volume2",
         .move = true,
         .options = true,
         .ownerUid = 1024,
         .ownerGid = 100},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string src = std::string(row.from) + "/top";
        const std::string dst = std::string(row.to) + "/copy";
        // Also passed to PlantTree, which then adds an entry named "what?:now", whose '?' and ':'
        // a FAT name cannot hold.
        const bool toFat = std::string(row.to) == "/volume3";
        PlantTree(src, toFat);
        // Read first: where reads update access times, the copy sees the updated ones.
        const Tree srcTree = RelativeTree(src);
        const Stamps srcStamps = RelativeStamps(src);
        // A copy from volume to volume leaves the symbolic link behind, so it is taken out of the
        // expected result. A rename carries the folder over as it is, link included.
        const std::vector<std::string> left =
            row.renamed ? std::vector<std::string>{} : std::vector<std::string>{"link"};
        Stamps wantStamps = Without(srcStamps, left);
        Tree wantTree = Without(srcTree, left);
        if (toFat) {
            // Each character FAT does not allow becomes one '-', so "what?:now" arrives as
            // "what--now". The expected entry is copied to the new key before the old key is
            // dropped.
            wantStamps["what--now"] = wantStamps["what?:now"];
            wantTree["what--now"] = wantTree["what?:now"];
            wantStamps = Without(wantStamps, {"what?:now"});
            wantTree = Without(wantTree, {"what?:now"});
        }
        // The expected stamps started as the source's, so skipping the assignment for -1 is what
        // makes a row demand the source's own owner.
        for (auto &[path, s] : wantStamps) {
            if (row.ownerUid >= 0) s.uid = static_cast<uid_t>(row.ownerUid);
            if (row.ownerGid >= 0) s.gid = static_cast<gid_t>(row.ownerGid);
        }

        DRAV_COPY_OPTION opt = Watched();
        opt.move = row.move ? 1 : 0;
        opt.keepOwner = row.keepOwner;
        opt.uid = row.uid;
        opt.gid = row.gid;
        ASSERT_EQ(DRAVCopyFileCopyDirectory(src.c_str(), dst.c_str(), row.options ? &opt : nullptr),
                  0);
        // Side files are left out of this comparison; the next test checks them on their own.
        EXPECT_EQ(StampsDiff(wantStamps, WithoutSideFiles(RelativeStamps(dst))), "");
        EXPECT_EQ(TreeDiff(wantTree, WithoutSideFiles(RelativeTree(dst))), "");
        if (row.move) {
            // A copied move leaves what it does not copy: the link, in its folder.
            Tree wantLeft;
            // The link keeps its folder from being removed, so "." stays too. After a rename
            // wantLeft is empty, which demands that nothing is left at the source path.
            if (!row.renamed) wantLeft = {{".", srcTree.at(".")}, {"link", srcTree.at("link")}};
            EXPECT_EQ(TreeDiff(wantLeft, RelativeTree(src)), "");
        } else {
            EXPECT_EQ(StampsDiff(srcStamps, RelativeStamps(src)), "") << "the source is untouched";
            EXPECT_EQ(TreeDiff(srcTree, RelativeTree(src)), "");
        }
        // A rename copies no bytes, so it reports once, with the size of the whole tree as the
        // chunk and 0 as the amount done.
        if (row.options && row.renamed)
            EXPECT_EQ(g_seen.progress,
                      (std::vector<std::pair<int64_t, int64_t>>{
                          {static_cast<int64_t>(DRAVFSGetFullDirSize(dst.c_str())), 0}}))
                << "the whole size at once";
        else if (row.options) {
            // Empty files cause no progress call. In the plain tree a.txt and sub/b.bin have bytes
            // and sub/deeper/c has none, which makes 2 calls. This holds while each planted file
            // fits into one chunk.
            size_t filled = 0;
            for (const auto &[path, e] : wantTree) filled += e.kind == 'f' && !e.data.empty();
            EXPECT_EQ(g_seen.progress.size(), filled) << "one chunk for each file with bytes";
        }
        EXPECT_TRUE(g_seen.errors.empty());
        // Rows share the "/top" and "/copy" paths, so leftovers would turn the next row into a
        // merge. Removing a path that a move already took away is no error.
        std::filesystem::remove_all(src);
        std::filesystem::remove_all(dst);
    }
}

TEST_F(CopyVolumes, SideFilesArriveInTheDestinationsForm) {
    const std::string src = "/volume1/top";
    for (int move : {0, 1}) {
        SCOPED_TRACE(move ? "ext4 to ext2, move" : "ext4 to ext2, copy");
        PlantTree(src);
        PlantSideFiles(src);
        // Taken before the call, since the move removes the side files that the copies are
        // compared with.
        const Tree before = RelativeTree(src);
        DRAV_COPY_OPTION opt = Watched();
        opt.move = move;
        ASSERT_EQ(DRAVCopyFileCopyDirectory(src.c_str(), "/volume2/copy", &opt), 0);
        const Tree got = RelativeTree("/volume2/copy");
        for (const char *side :
             {"@eaDir/a.txt@DravEAStream", "@eaDir/a.txt@DravResource", "@eaDir/sub/.cover"}) {
            // An assertion rather than an expectation, because at() on the next line would throw
            // for a missing key.
            ASSERT_EQ(got.count(side), 1u) << side;
            EXPECT_EQ(got.at(side).data, before.at(side).data) << side << " byte for byte";
        }
        std::vector<std::string> left;
        for (const auto &[path, e] : RelativeTree(src)) left.push_back(path);
        // After the move "@eaDir" is gone with the files it belonged to, and only the link holds
        // the folder. After the copy the full list must still be there, in the order of the tree's
        // paths.
        const std::vector<std::string> wantLeft =
            move ? std::vector<std::string>{".", "link"}
                 : std::vector<std::string>{".",
                                            "@eaDir",
                                            "@eaDir/a.txt@DravEAStream",
                                            "@eaDir/a.txt@DravResource",
                                            "@eaDir/sub",
                                            "@eaDir/sub/.cover",
                                            "a.txt",
                                            "link",
                                            "sub",
                                            "sub/b.bin",
                                            "sub/deeper",
                                            "sub/deeper/c"};
        EXPECT_EQ(left, wantLeft);
        std::filesystem::remove_all(src);
        std::filesystem::remove_all("/volume2/copy");
    }

    // To FAT the streams become one "._" file, which comes back to ext as the
    // two streams.
    PlantTree(src);
    PlantSideFiles(src);
    DRAV_COPY_OPTION opt = Watched();
    ASSERT_EQ(DRAVCopyFileCopyDirectory(src.c_str(), "/volume3/copy", &opt), 0);
    // The "@eaDir" folder does not appear on FAT: both streams of a.txt are inside "._a.txt", and
    // the ".cover" file of sub has no counterpart in this list.
    EXPECT_EQ(testsupport::ListTree("/volume3/copy"),
              (std::vector<std::string>{"._a.txt", "a.txt", "sub", "sub/b.bin", "sub/deeper",
                                        "sub/deeper/c"}));
    // Unpacks the "._" file again and compares the result with the stored resource bytes, so the
    // check is on content and not just on the name being there.
    EXPECT_EQ(EACopyAdoubleV2("/volume3/copy/._a.txt", "/tmp/back", 1), 0);
    EXPECT_EQ(ReadFile("/tmp/back"), Golden("two_entry_resource.hex"));
    opt = Watched();
    opt.move = 1;
    // The way back starts from the FAT copy, so the two streams found on ext2 can only come from
    // the "._" file and not from the original side files.
    ASSERT_EQ(DRAVCopyFileCopyDirectory("/volume3/copy", "/volume2/back", &opt), 0);
    EXPECT_EQ(ReadFile("/volume2/back/@eaDir/a.txt@DravResource"),
              Golden("two_entry_resource.hex"));
    EXPECT_EQ(ReadFile("/volume2/back/@eaDir/a.txt@DravEAStream"), Golden("one_attribute.hex"));
    EXPECT_FALSE(Exists("/volume3/copy")) << "the moved FAT tree with its \"._\" file is gone";
}

// One case of merging into a tree that already has a.txt and sub. The defaults stand for a copy
// that keeps existing files and goes on after an error.
struct OverwriteRow {
    const char *name;
    int overwrite = 0, stopOnError = 0, move = 0;
    int result = 0;
    // This field has no default, so each row has to name the content it expects.
    const char *aTxt;  // the destination's a.txt after
    // Compared as a whole and in order; a row that leaves it empty demands that the error callback
    // was never called.
    std::vector<std::pair<std::string, int>> errors = {};
    std::vector<std::string> sourceLeft = {};  // relative paths still at the source after a move
};

TEST_F(CopyVolumes, IntoAnExistingTreeByOverwrite) {
    const std::string src = "/volume1/top", dst = "/volume2/top";
    // For an existing file the error names the source path. In the move rows, overwrite 0 leaves
    // the emptied "sub" at the source because it was merged into an existing folder, while
    // "sub/deeper", new at the destination, goes away. With overwrite 1 "sub" goes too.
    const OverwriteRow rows[] = {
        {.name = "-1 fails the file, the walk goes on",
         .overwrite = -1,
         .aTxt = "old",
         .errors = {{src + "/a.txt", DRAV_E_COPY_EXISTS}}},
        {.name = "-1 with stop on error ends the copy",
         .overwrite = -1,
         .stopOnError = 1,
         .result = -1,
         .aTxt = "old",
         .errors = {{src + "/a.txt", DRAV_E_COPY_EXISTS}}},
        {.name = "0 keeps the file", .aTxt = "old"},
        {.name = "1 replaces it", .overwrite = 1, .aTxt = "alpha"},
        {.name = "a move with 0 keeps the kept file and the folders merged into",
         .move = 1,
         .aTxt = "old",
         .sourceLeft = {".", "a.txt", "link", "sub"}},
        {.name = "a move with 1 empties the source but for the link",
         .overwrite = 1,
         .move = 1,
         .aTxt = "alpha",
         .sourceLeft = {".", "link"}},
    };
    for (const OverwriteRow &row : rows) {
        SCOPED_TRACE(row.name);
        PlantTree(src);
        // Having "sub" in place beforehand makes the walk merge one folder and create another,
        // "sub/deeper", within the same run.
        MakeDirs(dst + "/sub");
        WriteFile(dst + "/a.txt", "old");
        // Set by chmod because a mode given at creation is cut down by the umask, and the check
        // below needs exactly 0666.
        ASSERT_EQ(chmod((dst + "/a.txt").c_str(), 0666), 0);
        DRAV_COPY_OPTION opt = Watched();
        opt.overwrite = row.overwrite;
        opt.stopOnError = row.stopOnError;
        opt.move = row.move;
        EXPECT_EQ(DRAVCopyFileCopyDirectory(src.c_str(), dst.c_str(), &opt), row.result);
        if (row.result != 0) {
            EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_EXISTS);
        }
        EXPECT_EQ(ReadFile(dst + "/a.txt"), row.aTxt);
        struct stat st;
        ASSERT_EQ(stat((dst + "/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u) << "an existing file keeps its mode";
        EXPECT_EQ(g_seen.errors, row.errors);
        if (row.result == 0) {
            EXPECT_EQ(ReadFile(dst + "/sub/deeper/c"), "");
        }
        if (row.move) {
            std::vector<std::string> left;
            for (const auto &[path, e] : RelativeTree(src)) left.push_back(path);
            EXPECT_EQ(left, row.sourceLeft);
        }
        std::filesystem::remove_all(src);
        std::filesystem::remove_all(dst);
    }
}

// Both names lead to one inode. Opening the destination with truncation would empty the source,
// and a move that removed the source name after such a copy would lose data, so the three calls
// must succeed without doing anything to the file.
TEST_F(CopyVolumes, TheSameFileIsNotCopied) {
    WriteFile("/volume1/a", "alpha");
    ASSERT_EQ(link("/volume1/a", "/volume1/hard"), 0);
    DRAV_COPY_OPTION opt = Watched();
    opt.overwrite = 1;
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/a", "/volume1/a", &opt), 0);
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/a", "/volume1/hard", &opt), 0);
    opt.move = 1;
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/a", "/volume1/hard", &opt), 0);
    EXPECT_EQ(ReadFile("/volume1/a"), "alpha") << "neither truncated nor removed";
    EXPECT_EQ(ReadFile("/volume1/hard"), "alpha");
    // g_seen is not cleared between the three calls, so the limit of one progress report applies
    // to them together.
    EXPECT_TRUE(g_seen.progress.size() <= 1u);
}

// A sparse file of the size on the ext4 volume.
void Sparse(const std::string &path, off_t size) {
    // ftruncate gives the file its length without allocating data blocks, so a 4 GiB file fits on
    // the small ext4 image. O_TRUNC lets a test call this again on the same path for another size.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST_F(CopyVolumes, FatRefusesFourGiBAndAFullVolumeRefusesBeforeWriting) {
    // 4294967296 is 2^32, one byte more than the largest file FAT can hold, so this is the
    // smallest size that has to be refused.
    Sparse("/volume1/big", 4294967296LL);
    DRAV_COPY_OPTION opt = Watched();
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/big", "/volume3/big", &opt), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_FAT_SIZE);
    EXPECT_FALSE(Exists("/volume3/big")) << "no empty file left";
    EXPECT_EQ(g_seen.errors,
              (std::vector<std::pair<std::string, int>>{{"/volume1/big", DRAV_E_COPY_FAT_SIZE}}));

    // One byte less passes the check; cancelled after the first chunk.
    Sparse("/volume1/big", 4294967295LL);
    opt = Watched();
    // Cancel call 0 lets the first chunk through and call 1 stops the copy, hence the single
    // progress pair. A cancel returns 0 and reports no error, so callers cannot tell it from
    // success by the result.
    g_seen.cancelAfter = 1;
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/big", "/volume3/big", &opt), 0);
    EXPECT_EQ(g_seen.progress, (std::vector<std::pair<int64_t, int64_t>>{{kChunk, kChunk}}));
    EXPECT_FALSE(Exists("/volume3/big")) << "the partial copy is removed";
    EXPECT_TRUE(g_seen.errors.empty());

    // 200 MiB into a tmpfs of 100 MiB: refused before any byte is written.
    testsupport::MountTmpfs("small", "/volume4", 100);
    // 200 << 20 is 209715200 bytes, twice the room of the volume. The empty progress list is what
    // shows that the refusal came before the first write.
    Sparse("/volume1/big", 200LL << 20);
    opt = Watched();
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/big", "/volume4/big", &opt), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOSPACE);
    EXPECT_TRUE(g_seen.progress.empty());
    EXPECT_FALSE(Exists("/volume4/big"));
    EXPECT_EQ(g_seen.errors,
              (std::vector<std::pair<std::string, int>>{{"/volume1/big", QLIBC_E_NOSPACE}}));

    // Below the room check the write runs out of room; no partial copy stays.
    testsupport::MountTmpfs("tiny", "/volume5", 1);
    // 2 << 20 is 2097152 bytes of real data for a 1 MiB volume. Progress is not checked here,
    // since some bytes may be written before the room runs out.
    WriteFile("/volume1/two", std::string(2 << 20, 'x'));
    opt = Watched();
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/two", "/volume5/two", &opt), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOSPACE);
    EXPECT_FALSE(Exists("/volume5/two"));
    // These two volumes are not part of TearDown, so the test has to unmount them itself. An
    // unmount fails while a file on the volume is open, so success also shows that the failed
    // copies closed theirs.
    EXPECT_EQ(umount("/volume5"), 0);
    EXPECT_EQ(umount("/volume4"), 0);
}

TEST_F(CopyVolumes, CancelKeepsTheSource) {
    // Three chunks, the last one 5 bytes short. With cancelAfter = 2 the first two chunks are
    // written and the third is not, so the copy stops inside the file with two progress reports.
    const std::string data(3 * kChunk - 5, 'd');
    WriteFile("/volume1/f", data);
    for (int move : {0, 1}) {
        SCOPED_TRACE(move ? "move" : "copy");
        DRAV_COPY_OPTION opt = Watched();
        opt.move = move;
        g_seen.cancelAfter = 2;  // in the middle of the file
        EXPECT_EQ(DRAVCopyFileCopy("/volume1/f", "/volume2/f", &opt), 0);
        EXPECT_EQ(g_seen.progress.size(), 2u);
        EXPECT_FALSE(Exists("/volume2/f"));
        EXPECT_EQ(ReadFile("/volume1/f"), data);
    }

    // Between entries: what was moved is at the destination, the rest and the
    // source folder stay.
    PlantTree("/volume1/top");
    DRAV_COPY_OPTION opt = Watched();
    // For a folder, a cancel during a move also returns 0, so the check has to look at where the
    // files are.
    opt.move = 1;
    g_seen.cancelAfter = 2;
    EXPECT_EQ(DRAVCopyFileCopyDirectory("/volume1/top", "/volume2/top", &opt), 0);
    EXPECT_TRUE(Exists("/volume1/top"));
    // How far the walk got depends on the order in which the folder is read, so the test does not
    // say which files have moved. It asks that each one is on at least one side.
    Tree moved = RelativeTree("/volume2/top"), kept = RelativeTree("/volume1/top");
    for (const char *f : {"a.txt", "sub/b.bin", "sub/deeper/c"})
        EXPECT_TRUE(moved.count(f) + kept.count(f) >= 1) << f;
}

TEST_F(CopyVolumes, LinksPlantedAtDestinationsAreNeverFollowed) {
    MakeDirs("/tmp/outside");
    WriteFile("/tmp/outside/secret", "keep", 0600);
    // Compared again in the last line of the test, so that one check covers the file rows, the
    // pipe and both folder links.
    const Tree outside = testsupport::SnapshotTree({"/tmp/outside"});
    PlantTree("/volume1/top");
    MakeDirs("/volume2/dst");
    ASSERT_EQ(symlink("/tmp/outside/secret", "/volume2/dst/a.txt"), 0);

    // Overwriting through a link is refused as a system error, while 0 and -1 treat the link like
    // any existing file: kept, or reported as existing. The code is looked at only where the
    // result is not 0. No row changes the source or the link, so they can share one setup.
    struct {
        int overwrite, move, result, code;
    } fileRows[] = {
        {1, 0, -1, DRAV_E_COPY_SYSTEM},
        {0, 0, 0, 0},
        {-1, 0, -1, DRAV_E_COPY_EXISTS},
        {1, 1, -1, DRAV_E_COPY_SYSTEM},
    };
    for (const auto &r : fileRows) {
        SCOPED_TRACE("overwrite " + std::to_string(r.overwrite) + " move " +
                     std::to_string(r.move));
        DRAV_COPY_OPTION opt = Watched();
        opt.overwrite = r.overwrite;
        opt.move = r.move;
        EXPECT_EQ(DRAVCopyFileCopy("/volume1/top/a.txt", "/volume2/dst/a.txt", &opt), r.result);
        if (r.result != 0) {
            EXPECT_EQ(QLIBCErrGet(), r.code);
        }
        EXPECT_EQ(ReadFile("/volume1/top/a.txt"), "alpha") << "the source stays";
        struct stat st;
        // lstat looks at the link itself; stat would follow it and describe the file outside.
        ASSERT_EQ(lstat("/volume2/dst/a.txt", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }

    // A pipe in the destination's place neither blocks the copy nor takes it.
    ASSERT_EQ(mkfifo("/volume2/dst/pipe", 0666), 0);
    // Nothing reads from the pipe, and a normal open for writing would wait for a reader forever,
    // so a wrong open shows up as a hanging test.
    DRAV_COPY_OPTION over = Watched();
    over.overwrite = 1;
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/top/a.txt", "/volume2/dst/pipe", &over), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_SYSTEM);

    // A destination folder that is a link, and a link met while merging.
    ASSERT_EQ(symlink("/tmp/outside", "/volume2/linked"), 0);
    DRAV_COPY_OPTION opt = Watched();
    opt.overwrite = 1;
    // Here the destination folder itself is the link, so nothing can be copied and the whole call
    // fails. The error names the destination, not the source.
    EXPECT_EQ(DRAVCopyFileCopyDirectory("/volume1/top", "/volume2/linked", &opt), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_NOTDIR);
    EXPECT_EQ(g_seen.errors,
              (std::vector<std::pair<std::string, int>>{{"/volume2/linked", DRAV_E_COPY_NOTDIR}}));
    MakeDirs("/volume2/merge");
    ASSERT_EQ(symlink("/tmp/outside", "/volume2/merge/sub"), 0);
    opt = Watched();
    opt.overwrite = 1;
    opt.move = 1;
    // A link deeper in the tree costs only the folder below it: the error is reported, the walk
    // goes on and the result is 0, because stopOnError is not set.
    EXPECT_EQ(DRAVCopyFileCopyDirectory("/volume1/top", "/volume2/merge", &opt), 0);
    EXPECT_EQ(
        g_seen.errors,
        (std::vector<std::pair<std::string, int>>{{"/volume2/merge/sub", DRAV_E_COPY_NOTDIR}}));
    EXPECT_EQ(ReadFile("/volume1/top/sub/b.bin").size(), 100000u) << "not moved, not lost";
    EXPECT_EQ(TreeDiff(outside, testsupport::SnapshotTree({"/tmp/outside"})), "");
}

TEST_F(CopyVolumes, FreeNamesAndTheNewNameCallback) {
    MakeDirs("/volume1/x.d");
    // The number goes before the last extension, and a leading dot does not start one. The path
    // itself need not exist: a free "name.txt" still gives "name (1).txt".
    struct {
        const char *path;
        std::vector<std::string> taken;
        const char *want;
    } rows[] = {
        {"/volume1/x.d/name.txt", {}, "/volume1/x.d/name (1).txt"},
        {"/volume1/x.d/name.txt", {"name (1).txt"}, "/volume1/x.d/name (2).txt"},
        {"/volume1/x.d/.profile", {}, "/volume1/x.d/.profile (1)"},
        {"/volume1/x.d/a.tar.gz", {}, "/volume1/x.d/a.tar (1).gz"},
        {"/volume1/x.d/noext", {}, "/volume1/x.d/noext (1)"},
        // The numbers follow a path ending in '/' as they always did: no
        // extension is taken from the name before it.
        {"/volume1/x.d/sub.dir/", {}, "/volume1/x.d/sub.dir/ (1)"},
        {"/volume1/x.d//two.txt", {}, "/volume1/x.d//two (1).txt"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path);
        for (const auto &t : r.taken) WriteFile("/volume1/x.d/" + t, "");
        char out[4096];
        ASSERT_EQ(DRAVCopyFileFreeNameGet(r.path, out, sizeof(out)), 0);
        EXPECT_STREQ(out, r.want);
        // Removed again so that a taken name cannot shift the number expected by a later row.
        for (const auto &t : r.taken) unlink(("/volume1/x.d/" + t).c_str());
    }
    // "/volume1/x.d/noext (1)" needs 22 characters and a terminator, 23 bytes in all. A buffer
    // that is too small is refused, not filled with a shortened path.
    char small[8];
    EXPECT_EQ(DRAVCopyFileFreeNameGet("/volume1/x.d/noext", small, sizeof(small)), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    // With 1 to 98 taken the call gives up, although "full (99)" does not exist, so 98 is the
    // highest number it offers.
    for (int n = 1; n <= 98; ++n) WriteFile("/volume1/x.d/full (" + std::to_string(n) + ")", "");
    char out[4096];
    EXPECT_EQ(DRAVCopyFileFreeNameGet("/volume1/x.d/full", out, sizeof(out)), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_COPY_NONAME);

    // As the callback: an existing destination gets the free name.
    WriteFile("/volume1/a.txt", "new");
    WriteFile("/volume2/a.txt", "old");
    DRAV_COPY_OPTION opt = Watched();
    // Overwrite stays 0, which without a callback would keep the old file and drop the new one.
    // With the callback the new content lands under the free name.
    opt.pfnNewName = DRAVCopyFileFreeNameGet;
    EXPECT_EQ(DRAVCopyFileCopy("/volume1/a.txt", "/volume2/a.txt", &opt), 0);
    EXPECT_EQ(ReadFile("/volume2/a.txt"), "old");
    EXPECT_EQ(ReadFile("/volume2/a (1).txt"), "new");
}

TEST_F(CopyVolumes, OpenRegularAndCopyDescriptors) {
    WriteFile("/volume1/f", "0123456789");
    struct stat st;
    DRAVSTAT dst;
    int fd = DRAVCopyOpenAndCheckIsRegular("/volume1/f", O_RDONLY, 0644, &st, &dst);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(st.st_size, 10);
    const int64_t dravSize = dst.st_size;  // a packed member: copied before comparing
    EXPECT_EQ(dravSize, 10);
    // Clears the error of any earlier call; otherwise the 0 expected after the folder case would
    // prove nothing.
    QLIBCErrSetEx(0, "", 0);
    EXPECT_EQ(DRAVCopyOpenAndCheckIsRegular("/volume1", O_RDONLY, 0644, &st, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0) << "a folder is no failure of the call";
    // The last argument may be null, as here and in the folder case, but a null stat buffer is
    // refused as a bad parameter two calls further down.
    EXPECT_EQ(DRAVCopyOpenAndCheckIsRegular("/volume1/none", O_RDONLY, 0644, &st, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_EQ(DRAVCopyOpenAndCheckIsRegular("/volume1/f", O_RDONLY, 0644, nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);

    int out = open("/volume2/g", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    g_seen = Seen{};
    // 100 bytes are asked for and the file has 10. The end of the input is not an error, and the
    // single report carries the 10 bytes really copied.
    EXPECT_EQ(DRAVCopyFileCopyFd(fd, out, 100, OnProgress, nullptr), 0) << "ends at the end";
    EXPECT_EQ(ReadFile("/volume2/g"), "0123456789");
    EXPECT_EQ(g_seen.progress, (std::vector<std::pair<int64_t, int64_t>>{{10, 10}}));
    EXPECT_EQ(DRAVCopyFileCopyFd(-1, out, 1, nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    close(out);
    close(fd);
}

// Every file of the manifest whole at the source or at the destination.
std::string Lost(const std::map<std::string, std::string> &manifest, const std::string &src,
                 const std::string &dst) {
    // Collects one relative path per line, so an empty string means nothing was lost and a failure
    // prints the names.
    std::string lost;
    for (const auto &[rel, data] : manifest) {
        // Content has to match in full, so a partial copy at the destination does not count, but
        // it does no harm while the source is still whole. A file that is complete on both sides
        // is fine too.
        bool atSrc = Exists(src + "/" + rel) && ReadFile(src + "/" + rel) == data;
        bool atDst = Exists(dst + "/" + rel) && ReadFile(dst + "/" + rel) == data;
        if (!atSrc && !atDst) lost += rel + "\n";
    }
    return lost;
}

TEST_F(CopyVolumes, AMoveKilledAtAnyMomentLosesNoFile) {
    const std::string src = "/volume1/tree", dst = "/volume2/tree";
    std::map<std::string, std::string> manifest;
    // A fixed seed gives the same file contents on each run. The same generator then goes to the
    // kill helper.
    std::mt19937 rng(20261215);
    for (int i = 0; i < 36; ++i) {
        std::string rel = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
        // Every fourth file is a little over 1 MiB and the others have 4096 bytes, which gives 9
        // large and 27 small ones. For i = 4 the file is "d1/f4" with 1048576 + 68 = 1048644
        // bytes.
        size_t size = i % 4 == 0 ? (1 << 20) + 17 * i : 4096;
        std::string data(size, '\0');
        // Random bytes make a hole, a short file or a mix of two files differ from the manifest.
        for (auto &c : data) c = static_cast<char>(rng());
        manifest[rel] = data;
    }
    // Starts by clearing both sides, so it can be run again after a kill at any point, and takes
    // its data from the manifest so that each round begins with identical files.
    auto plant = [&] {
        std::filesystem::remove_all(src);
        std::filesystem::remove_all(dst);
        for (const auto &[rel, data] : manifest) {
            MakeDirs(src + "/" + rel.substr(0, rel.find('/')));
            WriteFile(src + "/" + rel, data);
        }
    };
    int halfway = 0;  // kills that left files on both sides
    testsupport::KillAtRandomMoments(
        40, rng, plant,
        [&] {
            DRAV_COPY_OPTION opt{};
            opt.move = 1;
            return DRAVCopyFileCopyDirectory(src.c_str(), dst.c_str(), &opt);
        },
        [&] {
            EXPECT_FALSE(Exists(src + "/d0")) << "a whole move empties the source";
            EXPECT_EQ(Lost(manifest, src, dst), "");
        },
        [&] {
            EXPECT_EQ(Lost(manifest, src, dst), "");
            // Mere existence is enough here, since Lost() has already compared the contents. This
            // part only finds out whether the kill came between the first and the last file.
            bool atSrc = false, atDst = false;
            for (const auto &[rel, data] : manifest) {
                atSrc = atSrc || Exists(src + "/" + rel);
                atDst = atDst || Exists(dst + "/" + rel);
            }
            halfway += atSrc && atDst;
        });
    // Without this check the test could pass with every kill landing before the move began or
    // after it ended.
    EXPECT_GT(halfway, 0) << "no kill fell inside a move";
}

}  // namespace
