// The indexing queues: media lines by share flags, paths, renames into and out
// of recycle bins and repeated requests; file-index lines relative to the share
// in the share's queue side file; the daemons woken by a signal or told over
// their socket; line ends in paths refused before anything is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/planted.h"
#include "support/share_fixture.h"
#include "support/wait.h"

using testsupport::Exists;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kQueue = "/var/spool/drav_indexing_queue";
// Takes the place of a wake-up while the daemon is down: it appears when a line is queued without
// a live daemon and is gone once one has been signalled. The name is in /tmp, where other accounts
// can create entries first.
constexpr const char *kStamp = "/tmp/dravindex.timestamp";
constexpr const char *kDataQueue = "/volume1/@eaDir/data/DRAV@file_index_queue";

// Has no step of its own that removes a queue, a stamp or a pid file, so a test that calls it
// again, or that needs a clean start between cases, unlinks those itself.
void Fixture() {
    testsupport::Appliance()
        .Defaults({{"supportphoto", "yes"}, {"supportfileindex", "yes"}})
        .Info({{"userHomeEnable", "yes"}});
    testsupport::ShareAccounts();
    // Waits of the writers last a millisecond a second here.
    MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/ms-per-second", "1\n");
    for (const char *dir : {"/volume1/photo/#recycle", "/volume1/photo/album", "/volume1/plain",
                            "/volume1/data/#recycle", "/volume1/data/.hidden",
                            "/volume1/@eaDir/data", "/var/spool", "/var/run"})
        MakeDirs(dir);
    // Some cases need names that are missing here: none.jpg makes a rename fail because the new
    // name must exist, while gone.jpg can still be queued as removed. Creating them would change
    // the expected results.
    for (const char *file :
         {"/volume1/photo/a.jpg", "/volume1/photo/#recycle/b.jpg", "/volume1/plain/a.jpg",
          "/volume1/data/f.txt", "/volume1/data/.hidden/g.txt", "/volume1/data/#recycle/h.txt"})
        WriteFile(file, "x");
    // The photo section has no index key, yet its paths are expected in the media queue, while the
    // equally bare plain share is the one that must be skipped. The data share has both keys and
    // serves the media and the file-index cases.
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n"
              "[photo]\n\tpath=/volume1/photo\n"
              "[plain]\n\tpath=/volume1/plain\n"
              "[data]\n\tpath=/volume1/data\n\tfileindex=yes\n\tmediaindex=yes\n");
}

std::string Queue() {
    return Exists(kQueue) ? ReadFile(kQueue) : std::string("(none)");
}

// Letter case in a line tells a tree from a single file. Operation 2 shows it:
// /volume1/photo/album exists as a directory and gives "D:", while gone.jpg, which is not on disk,
// gives "d:". Operation 4 takes the new name first and the old one second, and writes "N:" or "n:"
// with both.
TEST(IndexQueue, MediaLines) {
    Fixture();
    const struct Case {
        const char *what;
        int (*call)();
        // Zero does not mean that something was queued: a path in a share without the bit also
        // returns 0 and leaves no file. That is why the loop checks the result and the queue.
        int rc;
        const char *line;  // what the queue holds afterwards; "(none)" for no file
    } cases[] = {
        {"file added", [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 1); }, 0,
         "a:/volume1/photo/a.jpg\n"},
        {"share without the bit",
         [] { return DRAVIndexPathAdd("/volume1/plain/a.jpg", nullptr, 1); }, 0, "(none)"},
        {"tree removed", [] { return DRAVIndexAdd("/volume1/photo/album", 2); }, 0,
         "D:/volume1/photo/album\n"},
        {"file removed", [] { return DRAVIndexPathAdd("/volume1/photo/gone.jpg", nullptr, 2); }, 0,
         "d:/volume1/photo/gone.jpg\n"},
        {"tree added", [] { return DRAVIndexPathAdd("/volume1/data/.hidden", nullptr, 3); }, 0,
         "A:/volume1/data/.hidden\n"},
        {"in a recycle bin",
         [] { return DRAVIndexPathAdd("/volume1/photo/#recycle/b.jpg", nullptr, 1); }, 0, "(none)"},
        {"into the recycle bin",
         [] {
             // A move into the bin is a removal for the index, so the old name is written and the
             // bin's name is dropped. A rename line would make the index take in a path of the
             // bin, which a plain add leaves out too.
             return DRAVIndexPathAdd("/volume1/photo/#recycle/b.jpg", "/volume1/photo/b.jpg", 4);
         },
         0, "d:/volume1/photo/b.jpg\n"},
        {"out of the recycle bin",
         [] {
             return DRAVIndexPathAdd("/volume1/photo/a.jpg", "/volume1/photo/#recycle/a.jpg", 4);
         },
         0, "a:/volume1/photo/a.jpg\n"},
        {"directory renamed",
         [] { return DRAVIndexPathAdd("/volume1/photo/album", "/volume1/photo/old", 4); }, 0,
         "N:/volume1/photo/album:/volume1/photo/old\n"},
        {"file renamed",
         [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg", "/volume1/photo/z.jpg", 11); }, 0,
         "n:/volume1/photo/a.jpg:/volume1/photo/z.jpg\n"},
        {"renamed between plain paths",
         [] { return DRAVIndexPathAdd("/volume1/plain/a.jpg", "/volume1/plain/z.jpg", 4); }, 0,
         "(none)"},
        {"new name missing",
         [] { return DRAVIndexPathAdd("/volume1/photo/none.jpg", "/volume1/photo/a.jpg", 4); }, -1,
         "(none)"},
        {"rename without the old name",
         [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 4); }, -1, "(none)"},
        {"passed on", [] { return DRAVIndexPathAdd("not/a:path", "x", 8); }, 0, "O:not/a:path\n"},
        {"passed on too", [] { return DRAVIndexPathAdd("y", nullptr, 9); }, 0, "o:y\n"},
        {"again, missing path", [] { return DRAVIndexPathAdd("/volume1/photo/new", nullptr, 10); },
         0, "R:/volume1/photo/new\n"},
        {"again, plain share", [] { return DRAVIndexPathAdd("/volume1/plain", nullptr, 10); }, 0,
         "(none)"},
        {"prefixed", [] { return IndexIndexAddEx("/volume1/photo/a.jpg", nullptr, 1, "thumb", 1); },
         0, "thumb:1:a:/volume1/photo/a.jpg\n"},
        {"mode 5", [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 5); }, -1,
         "(none)"},
        {"mode 12", [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 12); }, -1,
         "(none)"},
        {"NULL path", [] { return DRAVIndexPathAdd(nullptr, nullptr, 1); }, -1, "(none)"},
        {"line end in the path",
         [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg\nD:/volume1", nullptr, 8); }, -1,
         "(none)"},
        {"line end in the old name",
         [] { return DRAVIndexPathAdd("/volume1/photo/a.jpg", "/volume1/photo/x\rR:/", 4); }, -1,
         "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        (void)unlink(kQueue);
        EXPECT_EQ(c.rc, c.call());
        EXPECT_EQ(c.line, Queue());
    }
    // Relative paths: joined to the working directory, "./" dropped.
    ASSERT_EQ(0, chdir("/volume1/photo"));
    (void)unlink(kQueue);
    EXPECT_EQ(0, DRAVIndexPathAdd("./a.jpg", nullptr, 1));
    EXPECT_EQ(0, DRAVIndexPathAdd("album", nullptr, 3));
    EXPECT_EQ("a:/volume1/photo/a.jpg\nA:/volume1/photo/album\n", Queue());
    ASSERT_EQ(0, chdir("/"));

    // A second "R:" of a path queued (caseless) in the queue or its companion.
    (void)unlink(kQueue);
    EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/new", nullptr, 10));
    EXPECT_EQ(-1, DRAVIndexPathAdd("/volume1/photo/new", nullptr, 10));
    // The waiting line has a prefix in front of its "R:" and another case in "VOLUME1", and it
    // must still match /volume1/photo/other. A comparison of whole lines would let the repeat
    // through.
    WriteFile("/var/spool/drav_indexing_queue.tmp", "p:0:R:/VOLUME1/photo/other\n");
    EXPECT_EQ(-1, DRAVIndexPathAdd("/volume1/photo/other", nullptr, 10));
    EXPECT_EQ("R:/volume1/photo/new\n", Queue());
}

TEST(IndexQueue, NothingWithoutMediaSupport) {
    Fixture();
    testsupport::Appliance().Defaults({{"supportfileindex", "yes"}});
    EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 1));
    // The same NULL path gives -1 in MediaLines. Here it gives 0, so the check for media support
    // has to come before the check of the arguments.
    EXPECT_EQ(0, DRAVIndexPathAdd(nullptr, nullptr, 1));
    EXPECT_EQ("(none)", Queue());
}

TEST(IndexQueue, HomesByPackageKey) {
    Fixture();
    MakeDirs("/volume1/homes/alice/photo");
    MakeDirs("/volume1/homes/alice/music");
    MakeDirs("/var/services");
    // The account's home is written in passwd through this link, while the paths handed in start
    // with /volume1/homes. The photo and music folders are recognised only when both are seen as
    // the same place.
    ASSERT_EQ(0, symlink("/volume1/homes", "/var/services/homes"));
    WriteFile("/etc/passwd",
              "root:x:0:0::/root:/bin/sh\n"
              "alice:x:1026:100::/var/services/homes/alice:/bin/sh\n");
    WriteFile("/etc/shadow", "root:!:1:0:99999:7:::\nalice:!:1:0:99999:7:::\n", 0600);
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n"
              "[homes]\n\tpath=/volume1/homes\n");
    MakeDirs("/var/packages/Pixavel/etc");
    MakeDirs("/var/packages/Sonavel/etc");
    // The value and the folder name match in any case, so "YES" with .../Photo/x is queued, in the
    // caller's spelling. The folder must match as a whole component: "photos" is not "photo". The
    // photo setting does not cover music, and bob has no account in passwd, so his path is skipped
    // with both settings on.
    const struct {
        const char *pixavel, *sonavel, *path;
        const char *line;
    } cases[] = {
        {"yes", "no", "/volume1/homes/alice/photo", "a:/volume1/homes/alice/photo\n"},
        {"YES", "no", "/volume1/homes/alice/Photo/x", "a:/volume1/homes/alice/Photo/x\n"},
        {"yes", "no", "/volume1/homes/alice/photos", "(none)"},
        {"yes", "no", "/volume1/homes/alice/music/s", "(none)"},
        {"no", "yes", "/volume1/homes/alice/music/s", "a:/volume1/homes/alice/music/s\n"},
        {"no", "no", "/volume1/homes/alice/photo", "(none)"},
        {"yes", "yes", "/volume1/homes/bob/photo", "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pixavel) + " " + c.sonavel + " " + c.path);
        WriteFile("/var/packages/Pixavel/etc/settings.conf",
                  std::string("runpersonalpixavel=\"") + c.pixavel + "\"\n");
        WriteFile("/var/packages/Sonavel/etc/audio.conf",
                  std::string("enable_personal_library=\"") + c.sonavel + "\"\n");
        (void)unlink(kQueue);
        EXPECT_EQ(0, DRAVIndexPathAdd(c.path, nullptr, 1));
        EXPECT_EQ(c.line, Queue());
    }
}

// A daemon that appends one byte to a file for each SIGUSR1.
void NoteSignal(int) {
    // O_APPEND puts one byte after another, so the file's length counts the signals: "uu" means
    // two. The handler keeps to open, write and close, which POSIX allows inside a signal handler.
    int fd = open("/tmp/usr1", O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        (void)!write(fd, "u", 1);
        (void)close(fd);
    }
}

namespace {

// The daemon as a held child: its pid in "/tmp/daemon.pid", each signal noted.
bool BecomeDaemon() {
    struct sigaction sa = {};
    sa.sa_handler = NoteSignal;
    sa.sa_flags = SA_RESTART;
    WriteFile("/tmp/daemon.pid", std::to_string(getpid()));
    // A false result reports that the handler is missing; the default action of SIGUSR1 would then
    // end the child at the first wake-up.
    return sigaction(SIGUSR1, &sa, nullptr) == 0;
}

}  // namespace

// Three states in a row on one queue: no daemon, a running daemon, and again none. Nothing unlinks
// the queue in between, because the check after the loop wants the lines of all four calls made so
// far in their order.
TEST(IndexQueue, DaemonWokenOrTimeStamped) {
    Fixture();
    // Not running: the time stamp tells the daemon's start that lines wait.
    EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 1));
    struct stat st = {};
    ASSERT_EQ(0, lstat(kStamp, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0777u, st.st_mode & 07777);
    // Pid 1 is nobody to signal.
    WriteFile("/var/run/dravindexd.pid", "1\n");
    EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 2));
    EXPECT_TRUE(Exists(kStamp));

    testsupport::HoldingChild daemon(BecomeDaemon);
    ASSERT_TRUE(daemon.Held());
    WriteFile("/var/run/dravindexd.pid", ReadFile("/tmp/daemon.pid") + "\n");
    // One signal a line (each waited for: signals of one kind do not queue up).
    for (const std::string noted : {"u", "uu"}) {
        EXPECT_EQ(0,
                  DRAVIndexPathAdd(noted == "u" ? "/volume1/photo/a.jpg" : "/volume1/photo/album",
                                   nullptr, noted == "u" ? 1 : 3));
        // With a daemon to wake, the stamp left by the earlier calls is removed. It would
        // otherwise tell a later start that lines still wait.
        EXPECT_FALSE(Exists(kStamp));
        (void)testsupport::WaitUntil(
            [&] { return Exists("/tmp/usr1") && ReadFile("/tmp/usr1") == noted; });
        EXPECT_EQ(noted, ReadFile("/tmp/usr1"));
    }
    EXPECT_EQ(
        "a:/volume1/photo/a.jpg\nd:/volume1/photo/a.jpg\na:/volume1/photo/a.jpg\n"
        "A:/volume1/photo/album\n",
        Queue());

    // A link planted at the stamp's name is never followed: root's stamp takes its place.
    WriteFile("/var/run/dravindexd.pid", "0\n");
    WriteFile("/tmp/target", "keep");
    // The name is free because the loop's calls removed the stamp; symlink() would fail with
    // EEXIST otherwise.
    ASSERT_EQ(0, symlink("/tmp/target", kStamp));
    EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 1));
    EXPECT_EQ("keep", ReadFile("/tmp/target"));
    ASSERT_EQ(0, lstat(kStamp, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(0777u, st.st_mode & 07777);
}

// What an account left at the time stamp's name: root's stamp takes the name
// when the daemon does not run (never through the plant), and when it runs
// only root's own stamp goes; what the account left is its own and stays.
TEST(IndexQueue, TheTimeStampIsRootsOwnWhateverWasPlantedThere) {
    Fixture();
    const testsupport::Victim victim;
    testsupport::HoldingChild daemon(BecomeDaemon);
    ASSERT_TRUE(daemon.Held());
    // The child lives through the whole test. Which half of a round is tested depends on the pid
    // file alone: "0" for no daemon, this text for a running one.
    const std::string running = ReadFile("/tmp/daemon.pid") + "\n";
    for (testsupport::Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        WriteFile("/var/run/dravindexd.pid", "0\n");
        std::filesystem::remove_all(kStamp);
        testsupport::PlantAt(plant, kStamp, victim.Path());
        EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 1));
        victim.ExpectKept();
        struct stat st = {};
        ASSERT_EQ(0, lstat(kStamp, &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
        // A link count of 1 rules out a hard link to the victim's file, which could pass the check
        // for a regular file.
        EXPECT_EQ(1u, st.st_nlink);
        EXPECT_EQ(0777u, st.st_mode & 07777);

        std::filesystem::remove_all(kStamp);
        testsupport::PlantAt(plant, kStamp, victim.Path());
        ASSERT_EQ(0, lstat(kStamp, &st));
        // The inode number identifies the entry. With the same number after the call, the name
        // still holds the planted entry and not a stamp put in its place.
        const ino_t planted = st.st_ino;
        WriteFile("/var/run/dravindexd.pid", running);
        EXPECT_EQ(0, DRAVIndexPathAdd("/volume1/photo/a.jpg", nullptr, 1));
        ASSERT_EQ(0, lstat(kStamp, &st)) << "the account's entry is left to it";
        EXPECT_EQ(planted, st.st_ino);
        victim.ExpectKept();
    }
    // The folder that gave way to root's stamp is left whole to its owner.
    std::vector<std::string> left;
    // Only the folder is set aside under another name, so exactly one such entry is expected after
    // all kinds of plants have been tried; the link inside it must still point to the victim's
    // file.
    for (const auto &e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(".dravindex.timestamp.planted.", 0) == 0)
            left.push_back(e.path());
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(victim.Path(), testsupport::LinkOf(left[0] + "/inside"));
}

std::string DataQueue() {
    return Exists(kDataQueue) ? ReadFile(kDataQueue) : std::string("(none)");
}

TEST(IndexQueue, FileIndexLines) {
    Fixture();
    // Where operation 4 crosses the bin's border it becomes "D:" or "A:" with one name, in
    // capitals even for a file; a move within the bin is refused. "#recycle0" is an ordinary name,
    // so the bin is matched as a whole component. Operation 8 drops the path and queues a bare
    // "R:" for the share.
    const struct Case {
        const char *what;
        const char *path, *second = nullptr;
        int operation;
        int code = 0;      // recorded by a refusal; 0 queued
        const char *line;  // the queue afterwards
    } cases[] = {
        {.what = "added", .path = "/volume1/data/f.txt", .operation = 1, .line = "a:f.txt\n"},
        {.what = "removed", .path = "/volume1/data/gone", .operation = 2, .line = "d:gone\n"},
        {.what = "tree added",
         .path = "/volume1/data/.hidden",
         .operation = 3,
         .line = "A:.hidden\n"},
        {.what = "updated", .path = "/volume1/data/f.txt", .operation = 5, .line = "U:f.txt\n"},
        {.what = "tree removed",
         .path = "/volume1/data/.hidden",
         .operation = 6,
         .line = "D:.hidden\n"},
        {.what = "touched", .path = "/volume1/data/f.txt", .operation = 7, .line = ""},
        {.what = "whole share", .path = "/volume1/data/f.txt", .operation = 8, .line = "R:\n"},
        {.what = "renamed",
         .path = "/volume1/data/f.txt",
         .second = "/volume1/data/e.txt",
         .operation = 4,
         .line = "N:f.txt:e.txt\n"},
        {.what = "into the bin",
         .path = "/volume1/data/#recycle/h.txt",
         .second = "/volume1/data/h.txt",
         .operation = 4,
         .line = "D:h.txt\n"},
        {.what = "out of the bin",
         .path = "/volume1/data/f.txt",
         .second = "/volume1/data/#recycle/f.txt",
         .operation = 4,
         .line = "A:f.txt\n"},
        {.what = "bin to bin",
         .path = "/volume1/data/#recycle/h.txt",
         .second = "/volume1/data/#recycle/i.txt",
         .operation = 4,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "in the bin",
         .path = "/volume1/data/#recycle/h.txt",
         .operation = 1,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "a bin's look-alike",
         .path = "/volume1/data/#recycle0",
         .operation = 1,
         .line = "a:#recycle0\n"},
        {.what = "side file",
         .path = "/volume1/data/@eaDir/x",
         .operation = 1,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "the share itself",
         .path = "/volume1/",
         .operation = 1,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "no volume", .path = "/tmp/f", .operation = 1, .code = 0x0D00, .line = "(none)"},
        {.what = "index off",
         .path = "/volume1/plain/a.jpg",
         .operation = 1,
         .code = 0xD200,
         .line = "(none)"},
        {.what = "rename without old",
         .path = "/volume1/data/f.txt",
         .operation = 4,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "line end",
         .path = "/volume1/data/f\nR:",
         .operation = 1,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "line end in old",
         .path = "/volume1/data/f.txt",
         .second = "/volume1/data/e\r",
         .operation = 4,
         .code = 0x0D00,
         .line = "(none)"},
        {.what = "no operation",
         .path = "/volume1/data/f.txt",
         .operation = 9,
         .code = 0x0D00,
         .line = "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        (void)unlink(kDataQueue);
        // The error is kept from call to call, so without this a refusal in the row before could
        // pass for one in this row.
        QLIBCErrSet(0);
        IndexFIndexAdd(c.path, c.second, c.operation);
        if (c.code != 0) {
            EXPECT_EQ(c.code, QLIBCErrGet());
        }
        EXPECT_EQ(c.line, DataQueue());
    }
    // A relative path whose first component is hidden keeps its dot.
    ASSERT_EQ(0, chdir("/volume1/data"));
    (void)unlink(kDataQueue);
    // Dropping any leading dot would turn .hidden/g.txt into hidden/g.txt, while "./f.txt" must
    // lose its first two characters. The pair keeps the two cases apart.
    IndexFIndexAdd(".hidden/g.txt", nullptr, 1);
    IndexFIndexAdd("./f.txt", nullptr, 1);
    EXPECT_EQ("a:.hidden/g.txt\na:f.txt\n", DataQueue());
    ASSERT_EQ(0, chdir("/"));
    // "R:" once while one waits in the queue or its companion.
    (void)unlink(kDataQueue);
    IndexFIndexAdd("/volume1/data/f.txt", nullptr, 8);
    IndexFIndexAdd("/volume1/data", nullptr, 8);
    EXPECT_EQ("R:\n", DataQueue());
    (void)unlink(kDataQueue);
    // The waiting line is in lower case and comes second in the companion, and it still holds back
    // the new one. The main queue is then not even created.
    WriteFile(std::string(kDataQueue) + ".tmp", "a:x\nr:\n");
    IndexFIndexAdd("/volume1/data/f.txt", nullptr, 8);
    EXPECT_EQ("(none)", DataQueue());
}

// The file-index queue and its companion lie in the share's side-file folder,
// which every account may write: a named pipe there holds no call (each runs
// in a child that an alarm ends should it hang) and is not taken for a queue,
// and a link there is not read through.
TEST(IndexQueue, APlantedPipeOrLinkIsNoQueue) {
    const std::string tmp = std::string(kDataQueue) + ".tmp";
    const struct {
        const char *what;
        std::string at;
        bool pipe;    // else a link to a file holding a queued "R:"
        bool queued;  // the "R:" line is in the queue afterwards
    } cases[] = {
        {"a pipe as the queue", kDataQueue, true, false},
        {"a pipe as its companion", tmp, true, true},
        {"a link as the queue", kDataQueue, false, true},
        {"a link as its companion", tmp, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture();
        // The target already holds an "R:". A reader that followed the link would take the request
        // as queued and leave it out, so the new line in the queue shows that the link was not
        // read.
        WriteFile("/srv/queued", "R:\n");
        (void)unlink(kDataQueue);
        (void)unlink(tmp.c_str());
        if (c.pipe)
            ASSERT_EQ(mkfifo(c.at.c_str(), 0666), 0);
        else
            ASSERT_EQ(symlink("/srv/queued", c.at.c_str()), 0);
        // 142 is 128 plus 14, the number of SIGALRM: the value for a child ended by its alarm.
        // Opening a pipe with nobody at the other end can block without limit, so the call is kept
        // out of the test's own process.
        EXPECT_EQ(testsupport::InChild([] {
                      alarm(30);  // only a hang ever meets it
                      IndexFIndexAdd("/volume1/data/f.txt", nullptr, 8);
                      return 0;
                  }),
                  0)
            << "142 is a call that hung";
        struct stat st;
        // lstat, so a link left at the name does not count as a queue. The test for a regular file
        // also has to come first below: reading a pipe here would block the test itself.
        const bool regular = lstat(kDataQueue, &st) == 0 && S_ISREG(st.st_mode);
        EXPECT_EQ(regular && ReadFile(kDataQueue) == "R:\n", c.queued);
        EXPECT_EQ(ReadFile("/srv/queued"), "R:\n");
    }
}

TEST(IndexQueue, FileIndexPaths) {
    const struct {
        const char *path;
        int valid;
    } valid[] = {
        {"/volume1/a", 1},           {"/volume1/", 0},         {"/volume12/", 0},
        {"/volume12/b", 1},          {"/volumeX/a", 0},        {"/tmp/a", 0},
        {"/volume1/a/.DS_Store", 0}, {"/volume1/a/@eaDir", 0}, {"/volume1/.DRAVKRTDB/x", 0},
    };
    // Something must follow the volume's slash, the volume needs a number, and a reserved name
    // spoils the path whether it stands last, as .DS_Store does, or first after the volume, as
    // .DRAVKRTDB does.
    for (const auto &c : valid) EXPECT_EQ(c.valid, FIndexPathIsValid(c.path)) << c.path;
    const struct {
        const char *share, *path;
        int in;
    } bins[] = {
        {"/volume1/data", "/volume1/data/#recycle", 1},
        {"/volume1/data", "/volume1/data/#recycle/x", 1},
        {"/volume1/data", "/volume1/data/#recycle0/x", 0},
        {"/volume1/data", "/volume1/data/x/#recycle", 0},
        {"/volume1/data", "/volume1/data", 0},
        {"", "/volume1/data/#recycle", 0},
        {"/volume1/data", "", 0},
    };
    for (const auto &c : bins) EXPECT_EQ(c.in, FIndexPathInRecycle(c.share, c.path)) << c.path;
    // A path that cannot be resolved comes back as a copy of what was passed, with "/./" still in
    // it, and the caller has to free it.
    char *p = FIndexPathCanonicalGet("/no/such/./path");
    EXPECT_STREQ("/no/such/./path", p);
    free(p);
    EXPECT_EQ(nullptr, FIndexPathCanonicalGet(nullptr));
}

TEST(IndexQueue, FileIndexDaemonAndSpace) {
    Fixture();
    // A daemon that keeps the request and answers with the number of the test.
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/tmp/fileindexd.sck");
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    // The socket listens before the thread starts, so a request sent early waits in the backlog
    // instead of being refused.
    ASSERT_EQ(0, listen(listener, 4));
    std::string got[2];
    const int answers[2] = {0, -5};
    std::thread server([&] {
        for (int i = 0; i < 2; ++i) {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0) return;
            char buf[600];
            size_t n = 0;
            // A stream socket may deliver a request in pieces, so the loop reads until 500 bytes
            // are there or the sender stops.
            while (n < 500) {
                ssize_t r = read(c, buf + n, 500 - n);
                if (r <= 0) break;
                n += static_cast<size_t>(r);
            }
            got[i].assign(buf, n);
            (void)!write(c, &answers[i], sizeof(int));
            (void)close(c);
        }
    });
    EXPECT_EQ(0, DRAVIndexFIndexNotify("data", 1));
    EXPECT_EQ(-1, DRAVIndexFIndexNotify("photo", 0));
    // Joined before got is read: the thread writes it, and the join is what orders those writes
    // before the checks.
    server.join();
    (void)close(listener);
    // A request is 500 bytes whatever the name's length: four for the operation as a native int,
    // then the name, then zeros to the end. For "data" the bytes from 8 on are zero.
    std::string want(500, '\0');
    const int op = 1;
    memcpy(want.data(), &op, sizeof(op));
    memcpy(want.data() + 4, "data", 4);
    EXPECT_EQ(want, got[0]);
    EXPECT_EQ(0, got[1].compare(4, 6, std::string("photo\0", 6)));
    // Nobody listening; a name that would be cut.
    (void)unlink("/tmp/fileindexd.sck");
    EXPECT_EQ(-1, DRAVIndexFIndexNotify("data", 1));
    EXPECT_EQ(0x0900, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVIndexFIndexNotify(std::string(493, 'n').c_str(), 1));
    EXPECT_EQ(0x0D00, QLIBCErrGet());

    EXPECT_EQ(1, DRAVIndexFIndexIsEnabled("/volume1/data/f.txt"));
    EXPECT_EQ(0, DRAVIndexFIndexIsEnabled("/volume1/plain/a.jpg"));
    EXPECT_EQ(0, DRAVIndexFIndexIsEnabled("/tmp"));

    testsupport::Appliance().Volume("/volume2", 8).Volume("/volume3", 16);
    MakeDirs("/volume2/share");
    MakeDirs("/volume3/share");
    EXPECT_EQ(0, DRAVIndexFIndexIsSpaceEnough("/volume2/share"));  // 8 MiB: not more than 10
    EXPECT_EQ(1, DRAVIndexFIndexIsSpaceEnough("/volume3/share"));
    EXPECT_EQ(-1, DRAVIndexFIndexIsSpaceEnough(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVIndexFIndexIsSpaceEnough("/tmp/share"));
    EXPECT_EQ(0x8300, QLIBCErrGet());
}

TEST(IndexQueue, NoFileIndexOnTheModel) {
    Fixture();
    testsupport::Appliance().Defaults({{"supportphoto", "yes"}});
    QLIBCErrSet(0);
    IndexFIndexAdd("/volume1/data/f.txt", nullptr, 1);
    EXPECT_EQ(0xD100, QLIBCErrGet());
    EXPECT_EQ("(none)", DataQueue());
    // An unreachable daemon leaves 0x0900, so 0xD100 here shows that the model is checked before a
    // connection is tried.
    EXPECT_EQ(-1, DRAVIndexFIndexNotify("data", 1));
    EXPECT_EQ(0xD100, QLIBCErrGet());
}

}  // namespace
