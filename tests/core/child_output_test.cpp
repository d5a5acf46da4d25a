// A child's output into a file that its plan names: emptied, appended to or
// replaced whole, standard error there too or in a file of its own; what a
// failing program, one that cannot start and a file that cannot be opened
// leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "core/cxx/child.h"
#include "support/files.h"
#include "support/planted.h"

using How = qlibc::proc::OutFile::How;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Most tests here write to this one path. Its name followed by a dot is also the prefix that the
// search for leftover temporary files looks for, so a new name must be changed there as well.
constexpr const char *kOutFile = "/tmp/child_output.out";
// Holds "elsewhere" before each row, so any other content afterwards means that a write went
// through the link.
constexpr const char *kElsewhere = "/tmp/child_output.elsewhere";
// Made by the program: whether it ran at all.
constexpr const char *kRan = "/tmp/child_output.ran";

// The defaults describe a plain success: the shell prints "new" and exits with 0. A row names only
// what differs. Designated initializers must follow the order of declaration, so moving a field
// can break the rows below.
struct Case {
    const char *what;
    How how;
    const char *script = "printf new";  // a shell line, "" for a program that cannot start
    const char *before = nullptr;       // the file at kOutFile before, nullptr for none
    // No row sets this together with before. The link is made first, and the old text would then
    // be written to a path that is already a link.
    bool link = false;                  // a link to kElsewhere at kOutFile instead
    bool noLink = false;
    bool errToOut = false;
    // Only where the plan points. The link and the old text are put at kOutFile whatever this
    // says.
    const char *path = kOutFile;
    // What comes of it.
    bool ran = true;
    int err = 0;  // errno when it did not run
    // Compared only when ran is true, as err is only when ran is false.
    int exit = 0;
    // An empty string is not the same as nullptr: "" asks for an existing file with nothing in it,
    // nullptr for no file at all.
    const char *after = "new";            // the file at the path after, nullptr for none
    // Judged by the kRan marker and not by what Run returns, so a program that ran behind a
    // reported failure would show.
    bool started = true;                  // the program ran
    const char *elsewhere = "elsewhere";  // the link's target after
};

// A failing row is named by its words.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class ChildOutput : public testing::TestWithParam<Case> {};

// Sets up the row's files, runs its one command through Run, then checks the result, the marker,
// the output path and the link's target in turn.
TEST_P(ChildOutput, TheFileHoldsWhatThePlanAsks) {
    const Case &c = GetParam();
    WriteFile(kElsewhere, "elsewhere");
    if (c.link) {
        ASSERT_EQ(symlink(kElsewhere, kOutFile), 0);
    }
    if (c.before != nullptr) WriteFile(kOutFile, c.before);
    qlibc::proc::ChildPlan plan;
    plan.outTo = {c.how, c.path, 0644, c.noLink};
    plan.errToOut = c.errToOut;
    // A program that writes paths is refused with EPERM unless the plan names it, and the shell
    // line below creates the marker.
    plan.pathWriter = "sh";
    // The marker comes first so that it exists even when the script fails: "printf partial; exit
    // 3" becomes "touch /tmp/child_output.ran; printf partial; exit 3".
    std::string line = std::string("touch ") + kRan + "; " + c.script;
    // An empty script changes only the program's path. The plan and the other words stay the same,
    // so the failed start is the sole difference.
    qlibc::proc::Args args = {*c.script != '\0' ? "/bin/sh" : "/nonexistent/tool", "-c", line};
    int status = -1;
    errno = 0;
    bool ran = qlibc::proc::Run(args, plan, &status);
    // Saved at once, because the checks that follow make calls of their own that may change errno.
    int err = errno;
    EXPECT_EQ(ran, c.ran);
    if (c.ran) {
        EXPECT_EQ(qlibc::proc::ExitStatus(status), c.exit);
    } else {
        EXPECT_EQ(err, c.err);
    }
    EXPECT_EQ(Exists(kRan), c.started);
    if (c.after == nullptr) {
        EXPECT_FALSE(Exists(c.path));
    } else {
        struct stat st;
        // lstat looks at the name itself. stat would follow a link left there and report its
        // target as a regular file.
        ASSERT_EQ(lstat(c.path, &st), 0);
        // Left out for the refused append, where the link is expected to stay. ReadFile then reads
        // through it, which is why that row's after is "elsewhere".
        if (c.link && c.ran) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was written through";
        }
        EXPECT_EQ(ReadFile(c.path), c.after);
    }
    EXPECT_EQ(ReadFile(kElsewhere), c.elsewhere);
    // A replacement leaves no temporary file beside the path.
    for (const std::string &name : testsupport::ListTree("/tmp"))
        EXPECT_EQ(name.find("child_output.out."), std::string::npos) << name;
}

// The tests are named by row index, since the words in what hold spaces and commas that a test
// name may not have. Inserting a row therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Targets, ChildOutput,
    testing::Values(Case{.what = "truncate empties what was there",
                         .how = How::kTruncate,
                         .before = "old text"},
                    Case{.what = "truncate makes a new file", .how = How::kTruncate},
                    Case{.what = "append writes after what was there",
                         .how = How::kAppend,
                         .before = "old\n",
                         .after = "old\nnew"},
                    Case{.what = "replace puts the whole output in place",
                         .how = How::kReplace,
                         .before = "old"},
                    Case{.what = "replace replaces a link, never writes through it",
                         .how = How::kReplace,
                         .link = true},
                    Case{.what = "append refuses a link when asked to",
                         .how = How::kAppend,
                         .link = true,
                         .noLink = true,
                         .ran = false,
                         .err = EPERM,
                         .after = "elsewhere",
                         .started = false},
                    Case{.what = "standard error in the output's file",
                         .how = How::kTruncate,
                         .script = "printf out; printf err >&2",
                         .errToOut = true,
                         .after = "outerr"},
                    Case{.what = "standard error not asked for stays out",
                         .how = How::kTruncate,
                         .script = "printf out; printf err >&2",
                         .after = "out"},
                    Case{.what = "a failing program's output still replaces the file",
                         .how = How::kReplace,
                         .script = "printf partial; exit 3",
                         .before = "old",
                         .exit = 3,
                         .after = "partial"},
                    Case{.what = "a failing program's output into a truncated file",
                         .how = How::kTruncate,
                         .script = "printf partial; exit 3",
                         .exit = 3,
                         .after = "partial"},
                    Case{.what = "a program that cannot start replaces the file with nothing",
                         .how = How::kReplace,
                         .script = "",
                         .before = "old",
                         .ran = false,
                         .err = ENOENT,
                         .after = "",
                         .started = false},
                    Case{.what = "a file that cannot be opened starts no program",
                         .how = How::kTruncate,
                         .path = "/tmp/child_output.missing/out",
                         .ran = false,
                         .err = ENOENT,
                         .after = nullptr,
                         .started = false},
                    Case{.what = "a replacement that cannot be made starts no program",
                         .how = How::kReplace,
                         .path = "/tmp/child_output.missing/out",
                         .ran = false,
                         .err = ENOENT,
                         .after = nullptr,
                         .started = false}),
    [](const testing::TestParamInfo<Case> &info) { return std::to_string(info.index); });

// What an account left at the output's name in /tmp before root runs a
// program into it: replaced by a file of root's, never written through, the
// program's output the only bytes in it; with noLink refused.
TEST(ChildOutputPlanted, TruncateAndAppendNeverWriteThroughWhatAnAccountLeft) {
    // One victim serves every combination, so it has to survive each run unchanged for the next
    // round to mean anything.
    const testsupport::Victim victim;
    using testsupport::Plant;
    for (How how : {How::kTruncate, How::kAppend}) {
        for (Plant plant : testsupport::kPlants) {
            for (bool noLink : {false, true}) {
                SCOPED_TRACE(std::string(how == How::kTruncate ? "truncate, " : "append, ") +
                             testsupport::NameOf(plant) + (noLink ? ", noLink" : ""));
                // Clears the last round's result or plant. remove_all deletes a link itself and
                // does not follow it, so the victim is not touched here.
                std::filesystem::remove_all(kOutFile);
                testsupport::PlantAt(plant, kOutFile, victim.Path());
                qlibc::proc::ChildPlan plan;
                plan.outTo = {how, kOutFile, 0644, noLink};
                int status = -1;
                // echo writes only to its standard output, so the plan needs no pathWriter.
                const bool ran = qlibc::proc::Run({"/bin/echo", "new"}, plan, &status);
                // Checked before the noLink branch, so that refused runs are covered too.
                victim.ExpectKept();
                if (noLink) {
                    EXPECT_FALSE(ran);
                    continue;
                }
                EXPECT_TRUE(qlibc::proc::Succeeded(ran, status));
                testsupport::ExpectRootsOwnFile(kOutFile);
                // Holds for append as well: the output starts in a fresh file and does not follow
                // any planted bytes.
                EXPECT_EQ(ReadFile(kOutFile), "new\n");
            }
        }
    }
}

// A directory at the path: the rename fails after the program ran.
TEST(ChildOutputFiles, AReplacementThatCannotBePutInPlaceFailsTheRun) {
    constexpr const char *kDir = "/tmp/child_output.dir";
    ASSERT_EQ(mkdir(kDir, 0755), 0);
    qlibc::proc::ChildPlan plan;
    plan.outTo = {How::kReplace, kDir};
    plan.pathWriter = "sh";
    int status = -1;
    errno = 0;
    // The program does run and exits with 2, but Run still returns false because the output never
    // reached its path. The status is filled in all the same, and errno tells of the failed
    // rename.
    EXPECT_FALSE(qlibc::proc::Run({"/bin/sh", "-c", "printf new; exit 2"}, plan, &status));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(qlibc::proc::ExitStatus(status), 2);
    struct stat st;
    ASSERT_EQ(lstat(kDir, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The temporary file must be gone after a failed rename too, not only after a successful one.
    for (const std::string &name : testsupport::ListTree("/tmp"))
        EXPECT_EQ(name.find("child_output.dir."), std::string::npos) << name;
}

// One plan gives the two streams different treatment: the output is replaced while the error text
// is added after "before\n".
TEST(ChildOutputFiles, StandardErrorGoesToAFileOfItsOwn) {
    constexpr const char *kErr = "/tmp/child_output.err";
    WriteFile(kErr, "before\n");
    qlibc::proc::ChildPlan plan;
    plan.outTo = {How::kReplace, kOutFile};
    plan.errTo = {How::kAppend, kErr};
    plan.pathWriter = "sh";
    int status = -1;
    ASSERT_TRUE(qlibc::proc::Run({"/bin/sh", "-c", "printf out; printf err >&2"}, plan, &status));
    EXPECT_EQ(ReadFile(kOutFile), "out");
    EXPECT_EQ(ReadFile(kErr), "before\nerr");
}

TEST(ChildOutputFiles, AFedProgramsOutputReplacesTheFile) {
    WriteFile(kOutFile, "old");
    qlibc::proc::ChildPlan plan;
    plan.outTo = {How::kReplace, kOutFile, 0600};
    int status = -1;
    // The nullptr stands where a caller would take the output as a string; here it goes to the
    // plan's file instead.
    ASSERT_TRUE(qlibc::proc::RunFeeding({"/bin/cat"}, plan, "fed\n", nullptr, &status));
    EXPECT_TRUE(qlibc::proc::Succeeded(true, status));
    EXPECT_EQ(ReadFile(kOutFile), "fed\n");
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(testsupport::ModeOf(kOutFile) & 07777, 0600u);
}

// Whatever umask the caller has, the file is no one else's to write.
TEST(ChildOutputFiles, ANewFileIsWritableByItsOwnerOnly) {
    // With a umask of 0 nothing is masked out, so the mode seen below is the one the file was
    // created with: a request for 0666 would show as 0666. The umask belongs to the whole process,
    // so it is put back straight after the run.
    mode_t saved = umask(0);
    EXPECT_EQ(qlibc::proc::RunToFile({"/bin/true"}, kOutFile), 0);
    umask(saved);
    EXPECT_EQ(testsupport::ModeOf(kOutFile) & 07777, 0644u);
}

// A replacement needs a rename once the program has ended, and neither Start nor a run with noWait
// stays for that. Each is refused with EINVAL before anything is created, which the last check
// confirms.
TEST(ChildOutputFiles, ARunnerThatCannotFinishAReplacementRefusesIt) {
    qlibc::proc::ChildPlan plan;
    plan.outTo = {How::kReplace, kOutFile};
    char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
    {
        SCOPED_TRACE("Start");
        qlibc::proc::Child child;
        errno = 0;
        EXPECT_LT(child.Start(argv[0], argv, plan), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    {
        SCOPED_TRACE("Run, not waited for");
        qlibc::proc::ChildPlan unwaited = plan;
        unwaited.noWait = true;
        int status = -1;
        errno = 0;
        EXPECT_FALSE(qlibc::proc::Run(argv[0], argv, unwaited, &status));
        EXPECT_EQ(errno, EINVAL);
    }
    {
        SCOPED_TRACE("Call, with a file");
        qlibc::proc::ChildPlan truncate;
        // Truncation needs no finishing step, and Start accepts it, yet Call refuses it: there it
        // is the output file itself that is not taken.
        truncate.outTo = {How::kTruncate, kOutFile};
        qlibc::proc::Child child;
        errno = 0;
        EXPECT_FALSE(child.Call([] { return 0; }, truncate));
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_FALSE(Exists(kOutFile));
}

// The counterpart to the refusals above: a truncated file is complete as soon as the program ends,
// so Start can take it.
TEST(ChildOutputFiles, AStartedChildWritesIntoATruncatedFile) {
    WriteFile(kOutFile, "old text");
    qlibc::proc::ChildPlan plan;
    plan.outTo = {How::kTruncate, kOutFile};
    char *const argv[] = {const_cast<char *>("/bin/echo"), const_cast<char *>("new"), nullptr};
    qlibc::proc::SigchldGuard guard;
    qlibc::proc::Child child;
    pid_t pid = child.Start(argv[0], argv, plan);
    ASSERT_GT(pid, 0);
    int status = -1;
    // The file is read only after the wait, since Start returns while echo may not have written
    // yet.
    ASSERT_EQ(qlibc::proc::WaitFor(pid, &status), pid);
    EXPECT_EQ(ReadFile(kOutFile), "new\n");
}

}  // namespace
