// The storage files and folders that root keeps under /tmp, with what an
// account left at their names first: nothing of root's outside is read,
// written, made or removed through it, and root's readers find root's own
// file or folder there afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_ha.h"
#include "drav_space.h"
#include "drav_vspace.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/planted.h"

using testsupport::Plant;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kStatus = "/tmp/vspace_layer.status";
constexpr const char *kArchive = "/etc/space/vspace_layer.conf";
constexpr const char *kMarker = "/tmp/snap-origin-module-init";
constexpr const char *kMarkerRecord = "/tmp/.made-by-root/snap-origin-module-init";
constexpr const char *kStaleTarget = "/dev/mapper/vol1-origin";
constexpr const char *kLayerLock = "/tmp/vspace_layer.lock";
constexpr const char *kHaRunning = "/tmp/.ha.running";
constexpr const char *kHaNotRunning = "/tmp/.ha.not.running";
constexpr const char *kHaRecord = "/tmp/.made-by-root/.ha.not.running";

// A regular file of root's with one link and the mode.
void ExpectRootsFile(const char *path, mode_t mode) {
    struct stat st;
    ASSERT_EQ(lstat(path, &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_nlink, 1u) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
}

// Root's marker at path: its own file, with a second name (record) in root's
// records, so that a file of root's merely moved to the name is told from it.
void ExpectRootsMarker(const char *path = kMarker, const char *record = kMarkerRecord) {
    struct stat st, kept;
    ASSERT_EQ(lstat(path, &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << path;
    EXPECT_EQ(st.st_nlink, 2u) << path;
    ASSERT_EQ(lstat(record, &kept), 0) << record;
    EXPECT_EQ(kept.st_ino, st.st_ino) << record;
    ASSERT_EQ(lstat("/tmp/.made-by-root", &kept), 0);
    EXPECT_EQ(kept.st_uid, 0u);
    EXPECT_EQ(kept.st_mode & 07777, 0700u);
}

// A folder of root's, no link, that no one else may write.
void ExpectRootsDir(const char *path) {
    struct stat st;
    ASSERT_EQ(lstat(path, &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << path;
}

// The status file written through the layer's own open, then closed.
void WriteThroughOpen(const char *mode) {
    FILE *lock = nullptr;
    FILE *fp = DRAVVirtualSpaceLayerOpen(&lock, mode);
    ASSERT_NE(fp, nullptr) << mode;
    EXPECT_GT(fputs("u1=\"SPACE:/dev/md1\"\n", fp), 0);
    DRAVVirtualSpaceLayerClose(fp, &lock);
    EXPECT_EQ(lock, nullptr);
    ExpectRootsFile(kStatus, 0644);
    EXPECT_EQ(ReadFile(kStatus), "u1=\"SPACE:/dev/md1\"\n");
    EXPECT_EQ(ReadFile(kArchive), "u1=\"SPACE:/dev/md1\"\n") << "archived from root's file";
}

struct FileCase {
    const char *what;
    const char *at;  // the fixed name that the account takes first
    std::vector<Plant> plants;
    std::function<void()> call;  // the public call and what it must leave
};

std::vector<FileCase> FileCases() {
    const std::vector<Plant> all = {Plant::kLink,     Plant::kDanglingLink, Plant::kFifo,
                                    Plant::kHardLink, Plant::kDir,          Plant::kFile};
    return {
        {.what = "the layer archive copies only root's status file",
         .at = kStatus,
         .plants = all,
         .call =
             [] {
                 EXPECT_EQ(DRAVVirtualSpaceLayerConfArchive(), -1);
                 EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
                 EXPECT_EQ(ReadFile(kArchive), "the old archive\n");
             }},
        {.what = "the status file is read only as root's own",
         .at = kStatus,
         .plants = all,
         .call =
             [] {
                 FILE *lock = nullptr;
                 FILE *fp = DRAVVirtualSpaceLayerOpen(&lock, "r");
                 EXPECT_EQ(fp, nullptr);
                 EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
                 EXPECT_EQ(lock, nullptr) << "the lock given back";
                 // A stream opened all the same gives its lock back, so that
                 // the next rows do not wait for it.
                 if (fp != nullptr) DRAVVirtualSpaceLayerClose(fp, &lock);
             }},
        {.what = "the status file written anew takes the place of the plant",
         .at = kStatus,
         .plants = all,
         .call = [] { WriteThroughOpen("w"); }},
        {.what = "the status file appended to takes the place of the plant",
         .at = kStatus,
         .plants = all,
         .call = [] { WriteThroughOpen("a+"); }},
        {.what = "a layer entry set takes the plant's place, keeping none of its lines or owner",
         .at = kStatus,
         .plants = all,
         .call =
             [] {
                 qlibc::SzHashPtr entry(QLIBCSzHashAlloc(256));
                 ASSERT_NE(entry, nullptr);
                 ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(entry), "SPACE", "/dev/md2"), 0);
                 ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(entry), "HA", "/dev/drbd0"), 0);
                 ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(entry), "REFERENCE", "/volume1"), 0);
                 EXPECT_EQ(DRAVVirtualSpaceLayerSet("u2", entry.get()), 0);
                 ExpectRootsFile(kStatus, 0644);
                 const std::string line =
                     "u2=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n";
                 EXPECT_EQ(ReadFile(kStatus), line);
                 EXPECT_EQ(ReadFile(kArchive), line);
                 // The account still reads the status, and adds no entry of its own.
                 EXPECT_EQ(testsupport::AsAccount([] {
                               const int rd = open(kStatus, O_RDONLY);
                               const int wr = open(kStatus, O_WRONLY | O_APPEND);
                               const bool ok = rd >= 0 && wr < 0 && errno == EACCES;
                               if (rd >= 0) close(rd);
                               return ok ? 0 : 1;
                           }),
                           0);
             }},
        {.what = "the layer lock is root's own file, root's alone",
         .at = kLayerLock,
         .plants = all,
         .call =
             [] {
                 FILE *lock = nullptr;
                 ASSERT_EQ(DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, &lock), 0);
                 ExpectRootsFile(kLayerLock, 0600);
                 // The account cannot open it, and so cannot hold it against root.
                 EXPECT_EQ(testsupport::AsAccount([] {
                               return open(kLayerLock, O_RDONLY) < 0 && errno == EACCES ? 0 : 1;
                           }),
                           0);
                 DRAVVirtualSpaceLayerUnlock(&lock);
                 EXPECT_EQ(lock, nullptr);
             }},
        {.what = "the status removal takes away root's own status only",
         .at = kStatus,
         .plants = all,
         .call =
             [] {
                 // No status of root's: nothing to remove, nothing archived.
                 EXPECT_EQ(DRAVVirtualSpaceLayerDelete(nullptr, 1), 0);
                 struct stat st;
                 ASSERT_EQ(lstat(kStatus, &st), 0) << "the account's entry is left to it";
                 EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1);
                 EXPECT_EQ(ReadFile(kArchive), "the old archive\n");
             }},
        {.what = "the negative HA marker is root's own, made for its name",
         .at = kHaNotRunning,
         .plants = all,
         .call =
             [] {
                 EXPECT_EQ(DRAVHAIsRunning(), 0);
                 ExpectRootsMarker(kHaNotRunning, kHaRecord);
                 EXPECT_EQ(DRAVHAIsRunning(), 0) << "kept for the next call";
             }},
        {.what = "the HA marker counts only as root's own file",
         .at = kHaRunning,
         .plants = all,
         .call = [] { EXPECT_EQ(DRAVHAIsRunning(), 0); }},
        {.what = "the snapshot marker is root's own, and only root's marks the start",
         .at = kMarker,
         .plants = all,
         .call =
             [] {
                 EXPECT_EQ(SnapshotOriginInit(), 0);
                 EXPECT_FALSE(testsupport::Exists(kStaleTarget)) << "no marker of root's yet";
                 ExpectRootsMarker();
             }},
    };
}

}  // namespace

TEST(TmpNames, FilesThatAnAccountPlantedFirst) {
    testsupport::Appliance appliance;
    for (const FileCase &c : FileCases()) {
        for (Plant plant : c.plants) {
            SCOPED_TRACE(std::string(c.what) + ", " + testsupport::NameOf(plant));
            testsupport::MakeDirs("/etc/space");
            WriteFile(kArchive, "the old archive\n");
            testsupport::MakeDirs("/dev/mapper");
            WriteFile(kStaleTarget, "");
            const testsupport::Victim victim;
            std::filesystem::remove_all(c.at);
            testsupport::PlantAt(plant, c.at, victim.Path());
            c.call();
            victim.ExpectKept();
            // What the row planted or made goes with it, for the next row.
            std::filesystem::remove_all(c.at);
        }
    }
}

namespace {

// A file of root's (one link) that the account could reach in a folder of its
// own, moved by the account to path.
void MoveRootsFileTo(const char *path) {
    testsupport::MakeDirs("/tmp/account");
    EXPECT_EQ(chown("/tmp/account", testsupport::kAccount, testsupport::kAccount), 0);
    WriteFile("/tmp/account/root.log", "", 0644);
    EXPECT_EQ(
        testsupport::AsAccount([&] { return rename("/tmp/account/root.log", path) == 0 ? 0 : 1; }),
        0);
    ExpectRootsFile(path, 0644);
}

}  // namespace

// What an account does at the marker's name other than plant there: a file
// of root's that it could reach in a folder of its own moved to the name, a
// program of its own run from it. Neither is root's marker, so the first
// start removes the stale targets once and makes root's; the next start
// keeps the targets made since.
TEST(TmpNames, OnlyTheMarkerRootMadeThereMarksTheStart) {
    testsupport::Appliance appliance;
    const struct {
        const char *what;
        std::function<std::unique_ptr<testsupport::RunningChild>()> take;
    } rows[] = {
        {"a file of root's moved there from the account's folder",
         [] {
             MoveRootsFileTo(kMarker);
             return nullptr;
         }},
        {"a program of the account's running from the name",
         [] { return testsupport::RunPlantedProgram(kMarker); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(kMarker);
        std::filesystem::remove_all("/tmp/.made-by-root");
        testsupport::MakeDirs("/dev/mapper");
        WriteFile(kStaleTarget, "");
        const auto program = row.take();
        EXPECT_EQ(SnapshotOriginInit(), 0);
        EXPECT_FALSE(testsupport::Exists(kStaleTarget)) << "no marker of root's yet";
        ExpectRootsMarker();
        WriteFile("/dev/mapper/vol2-origin", "");
        EXPECT_EQ(SnapshotOriginInit(), 0);
        EXPECT_TRUE(testsupport::Exists("/dev/mapper/vol2-origin")) << "marked by root's marker";
        if (program != nullptr) {
            EXPECT_FALSE(program->Ended());
        }
        std::filesystem::remove_all("/dev/mapper/vol2-origin");
    }
}

// A file of root's that an account moved to the negative HA marker's name
// from a folder of its own is no marker of root's: the keys answer, and
// root's own marker takes the name once they say no.
TEST(TmpNames, OnlyTheNegativeHaMarkerRootMadeCounts) {
    testsupport::Appliance().Defaults({{"support_ha", "yes"}}).Info({{"runha", "yes"}});
    MoveRootsFileTo(kHaNotRunning);
    EXPECT_EQ(DRAVHAIsRunning(), 1) << "HA runs";
    testsupport::Appliance().Defaults({}).Info({});
    EXPECT_EQ(DRAVHAIsRunning(), 0);
    ExpectRootsMarker(kHaNotRunning, kHaRecord);
}

namespace {

constexpr const char *kOutside = "/etc/outside";

struct FolderCase {
    const char *what;
    bool link;  // /tmp/space a link to the folder outside, else a folder of the account's
    std::function<void()> call;
};

// /tmp/space taken by the account first: a link to a folder of root's outside
// that holds a lock folder and a stale build file, or a folder of its own
// that holds the same.
void PlantSpaceFolder(bool link) {
    testsupport::MakeDirs(std::string(kOutside) + "/lock");
    WriteFile(std::string(kOutside) + "/space_building_999999_1", "step=1\n", 0600);
    if (link) {
        ASSERT_EQ(testsupport::AsAccount([] { return symlink(kOutside, "/tmp/space"); }), 0);
        return;
    }
    ASSERT_EQ(testsupport::AsAccount([] {
                  return mkdir("/tmp/space", 0777) == 0 && chmod("/tmp/space", 0777) == 0 &&
                                 mkdir("/tmp/space/lock", 0777) == 0 &&
                                 symlink("/etc/outside/space_building_999999_1",
                                         "/tmp/space/space_building_999999_2") == 0
                             ? 0
                             : 1;
              }),
              0);
}

// The space metadata written as root's own file in root's own "/tmp/space";
// the account still reads it and cannot change it.
void DumpMeta() {
    SPACE_META *m = DRAVSpaceMetaAlloc();
    ASSERT_NE(m, nullptr);
    strcpy(m->szPath, "/dev/md2");
    strcpy(m->szReuseSpaceId, "reuse_1");
    strcpy(m->szDesc, "data");
    EXPECT_EQ(DRAVSpaceMetaDump2File(m), 0);
    DRAVSpaceMetaListFree(m);
    ExpectRootsDir("/tmp/space");
    ExpectRootsFile("/tmp/space/space_meta.status", 0644);
    EXPECT_EQ(ReadFile("/tmp/space/space_meta.status"),
              "[/dev/md2]\n\t desc=\"data\"\n\t reuse_space_id=\"reuse_1\"\n");
    EXPECT_EQ(testsupport::AsAccount([] {
                  const int rd = open("/tmp/space/space_meta.status", O_RDONLY);
                  const bool ok = rd >= 0 && creat("/tmp/space/space_meta.status", 0644) < 0 &&
                                  creat("/tmp/space/x", 0644) < 0;
                  if (rd >= 0) close(rd);
                  return ok ? 0 : 1;
              }),
              0);
}

}  // namespace

TEST(TmpNames, SpaceFolderThatAnAccountTookFirst) {
    const FolderCase cases[] = {
        {"the storage lock through a link", true,
         [] {
             const int id = DRAVSpaceLock(0x1, 1);
             ASSERT_GE(id, 0);
             ExpectRootsDir("/tmp/space");
             ExpectRootsDir("/tmp/space/lock");
             ExpectRootsFile("/tmp/space/lock/action_batch.lock", 0644);
             DRAVSpaceUnlock(id);
         }},
        {"the storage lock in the account's folder", false,
         [] {
             const int id = DRAVSpaceLock(0x1, 1);
             ASSERT_GE(id, 0);
             ExpectRootsDir("/tmp/space");
             ExpectRootsDir("/tmp/space/lock");
             EXPECT_EQ(testsupport::ListTree("/tmp/space"),
                       (std::vector<std::string>{"lock", "lock/action_batch.lock"}));
             DRAVSpaceUnlock(id);
         }},
        {"the build files through a link", true,
         [] {
             SPACE_BUILD *list = nullptr;
             EXPECT_EQ(DRAVSpaceBuildFileGet(&list), -1);
             EXPECT_EQ(list, nullptr);
         }},
        {"the build files in the account's folder", false,
         [] {
             SPACE_BUILD *list = nullptr;
             EXPECT_EQ(DRAVSpaceBuildFileGet(&list), -1);
             EXPECT_EQ(list, nullptr);
         }},
        {"the metadata dump through a link", true, DumpMeta},
        {"the metadata dump in the account's folder", false, DumpMeta},
    };
    testsupport::Appliance appliance;
    for (const FolderCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("/tmp/space");
        std::filesystem::remove_all(kOutside);
        PlantSpaceFolder(c.link);
        c.call();
        EXPECT_EQ(testsupport::ListTree(kOutside),
                  (std::vector<std::string>{"lock", "space_building_999999_1"}))
            << "nothing made or removed outside";
        EXPECT_EQ(ReadFile(std::string(kOutside) + "/space_building_999999_1"), "step=1\n");
    }
}
