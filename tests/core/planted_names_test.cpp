// Core's readers, log writers, record-database open and fixed-name removal at
// a name in /tmp that an account took first: nothing of root's outside is
// read, written, made or removed through it, nothing the account left is
// removed but what root's own file needs the name for, and root's call does
// its job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/qlibc.h"
#include "support/files.h"
#include "support/planted.h"

using testsupport::ReadFile;

namespace {

constexpr const char *kPlanted = "/tmp/planted.name";

// The entry at the name as lstat shows it (inode, kind and owner), so that a
// file of root's made there since is told from the plant; empty for nothing.
std::string EntryAt(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) return "";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
           std::to_string(st.st_uid);
}

// The entries of /tmp left beside the name by a take-back (".NAME.planted.*").
std::vector<std::string> LeftBesideThePlant() {
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(".planted.name.planted.", 0) == 0)
            left.push_back(e.path());
    return left;
}

// The name and whatever a row left beside it, cleared for the next row.
void ClearPlanted() {
    std::filesystem::remove_all(kPlanted);
    for (const std::string &left : LeftBesideThePlant()) std::filesystem::remove_all(left);
}

// What root's call did: the plant in place (kept) or gone, and root's own
// file at the name (made) or nothing of root's.
struct Outcome {
    bool planted;  // the account's entry is still at the name
    bool roots;    // root's own file is at the name
};

struct PlantedCase {
    const char *what;
    // The call at kPlanted, with the plant there; false where it failed its job.
    std::function<bool()> call;
    Outcome after;
};

std::vector<PlantedCase> Cases() {
    return {
        {.what = "ReadLines reads nothing of what the account left",
         .call =
             [] {
                 std::string read;
                 const int rc = qlibc::file::ReadLines(kPlanted, [&](std::string_view line) {
                     read += line;
                     return qlibc::file::Visit::kNext;
                 });
                 return rc == QLIBC_E_OPEN && read.empty();
             },
         .after = {.planted = true, .roots = false}},
        {.what = "the C line reader reads nothing of what the account left",
         .call =
             [] {
                 QLIBSZLIST *lines = QLIBCSzListAlloc(512);
                 if (lines == nullptr) return false;
                 const int rc = QLIBCFileReadLines(kPlanted, &lines);
                 const bool none = lines->nItem == 0;
                 QLIBCSzListFree(lines);
                 return rc == -1 && QLIBCErrGet() == QLIBC_E_OPEN && none;
             },
         .after = {.planted = true, .roots = false}},
        {.what = "a log line is appended only to root's own log",
         .call =
             [] {
                 return QLIBCErrLogSet(kPlanted, "the line") == 0 &&
                        ReadFile(kPlanted) == "the line\n";
             },
         .after = {.planted = false, .roots = true}},
        {.what = "a log is emptied only as root's own",
         .call =
             [] {
                 QLIBCErrLogClear(kPlanted);
                 return ReadFile(kPlanted).empty();
             },
         .after = {.planted = false, .roots = true}},
        {.what = "a record database made with create is root's own, new",
         .call =
             [] {
                 qlibc::bdb::CheckedFilesReset();
                 QLIBBDB *db = QLIBCBdbOpen(kPlanted, O_RDWR | O_CREAT, 0);
                 return db != nullptr && QLIBCBdbClose(db) == 0;
             },
         .after = {.planted = false, .roots = true}},
        {.what = "a record database opened without create is refused",
         .call =
             [] {
                 qlibc::bdb::CheckedFilesReset();
                 QLIBBDB *db = QLIBCBdbOpen(kPlanted, O_RDWR, 0);
                 if (db != nullptr) (void)QLIBCBdbClose(db);
                 return db == nullptr;
             },
         .after = {.planted = true, .roots = false}},
        {.what = "a fixed file removed only as root's own",
         .call = [] { return qlibc::dirs::RemoveRootFile(kPlanted); },
         .after = {.planted = true, .roots = false}},
        {.what = "a fixed name freed for a maker that makes its file new",
         .call =
             [] {
                 if (!qlibc::dirs::FreeRootName(kPlanted)) return false;
                 const qlibc::Fd made(
                     open(kPlanted, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                 return made.Ok();
             },
         .after = {.planted = false, .roots = true}},
    };
}

}  // namespace

TEST(PlantedNames, CoreCallsAtANameAnAccountTookFirst) {
    const testsupport::Victim victim;
    for (const PlantedCase &c : Cases()) {
        for (testsupport::Plant plant : testsupport::kPlants) {
            SCOPED_TRACE(std::string(c.what) + ", " + testsupport::NameOf(plant));
            ClearPlanted();
            testsupport::PlantAt(plant, kPlanted, victim.Path());
            const std::string planted = EntryAt(kPlanted);
            EXPECT_TRUE(c.call());
            victim.ExpectKept();
            EXPECT_EQ(EntryAt(kPlanted) == planted, c.after.planted) << "the account's entry";
            if (c.after.roots) testsupport::ExpectRootsOwnFile(kPlanted);
            // A folder of the account's that gave way to root's file is left
            // whole beside the name, to its owner.
            const std::vector<std::string> left = LeftBesideThePlant();
            if (plant == testsupport::Plant::kDir && !c.after.planted) {
                EXPECT_EQ(left.size(), 1u);
                for (const std::string &folder : left)
                    EXPECT_EQ(testsupport::LinkOf(folder + "/inside"), victim.Path());
            } else {
                EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
            }
        }
    }
    ClearPlanted();
}

// Root's own file at the name is what these calls read, write and remove.
TEST(PlantedNames, RootsOwnFileIsUsed) {
    ClearPlanted();
    testsupport::WriteFile(kPlanted, "k=v\n", 0644);
    char value[8] = "";
    EXPECT_GT(QLIBCFileGetKeyValue(kPlanted, "k", value, sizeof value, 0), 0);
    EXPECT_STREQ(value, "v");
    EXPECT_EQ(QLIBCErrLogSet(kPlanted, "more"), 0);
    EXPECT_EQ(ReadFile(kPlanted), "k=v\nmore\n");
    const std::string own = EntryAt(kPlanted);
    QLIBCErrLogClear(kPlanted);
    EXPECT_EQ(ReadFile(kPlanted), "");
    EXPECT_EQ(EntryAt(kPlanted), own) << "emptied in place";
    EXPECT_TRUE(qlibc::dirs::RemoveRootFile(kPlanted));
    EXPECT_FALSE(testsupport::Exists(kPlanted));
    EXPECT_TRUE(qlibc::dirs::RemoveRootFile(kPlanted)) << "nothing there";
}
