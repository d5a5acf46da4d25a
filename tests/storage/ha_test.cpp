// High availability: whether it runs (markers and keys), the on-demand library
// shared by reference count, the proxies and the raised priority of the storage
// web programs. The HA package's library is a stand-in that answers from a
// state file and logs each call, installed at the library's real path.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "drav_storage.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

namespace {

using testsupport::Exists;
using testsupport::WriteFile;

constexpr char kLibrary[] = "/usr/drav/dravha/lib/libdravha.so";
constexpr char kState[] = "/tmp/dravha_stub.state";
constexpr char kCalls[] = "/tmp/dravha_stub.calls";
constexpr char kRunning[] = "/tmp/.ha.running";
constexpr char kNotRunning[] = "/tmp/.ha.not.running";

void InstallLibrary(const char *stub) {
    WriteFile(kLibrary, testsupport::ReadFile(stub), 0755);
}

// The system information keys; nullptr leaves a key out.
void Keys(const char *supportHa, const char *runHa) {
    // The two keys live in different places: support_ha goes into the defaults and runha into the
    // live information. A test can therefore leave out or change either one alone.
    testsupport::KeyValues defaults, live;
    if (supportHa != nullptr) defaults.push_back({"support_ha", supportHa});
    if (runHa != nullptr) live.push_back({"runha", runHa});
    testsupport::Appliance().Defaults(defaults).Info(live);
}

// Writes the state file on each call, so with the default argument answers left by an earlier
// setup are gone. The call log and the marker files are not touched; tests that reuse the log
// within a loop unlink it themselves.
void HAOn(const char *stub = DRAVHA_STUB, const std::string &state = "") {
    Keys("yes", "yes");
    InstallLibrary(stub);
    WriteFile(kState, state);
}

// The stand-in's calls, one vector (name, arguments...) per call; with
// priorities, the name and the caller's priority fields of the calls that log them.
std::vector<std::vector<std::string>> Calls(bool priorities = false) {
    std::vector<std::vector<std::string>> calls;
    for (const auto &line : testsupport::ReadLines(kCalls)) {
        std::istringstream in(line);
        // Starts with one empty field for the name, so even a blank line yields a vector whose
        // element 0 exists; CallNames() relies on that.
        std::vector<std::string> fields(1);
        std::getline(in, fields[0], '\t');
        for (std::string f; std::getline(in, f, '\t');) {
            // Priority fields are told from arguments by prefix alone. A line "HANodeRoleGet",
            // "nice=5", "ioprio=0x4006" (tab-separated) gives {"HANodeRoleGet"} by default and all
            // three fields with priorities set. An argument that itself began with "nice=" would
            // be left out of the default form.
            const bool priority = f.rfind("nice=", 0) == 0 || f.rfind("ioprio=", 0) == 0;
            if (priority == priorities) fields.push_back(f);
        }
        if (priorities && fields.size() == 1) continue;  // load and unload carry none
        calls.push_back(fields);
    }
    return calls;
}

// Compares the order of calls without their arguments, for tests that care about when the library
// is loaded, used and unloaded.
std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const auto &call : Calls()) names.push_back(call.at(0));
    return names;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(HAIsRunning, MarkersAndKeysDecide) {
    // What stands at a marker's path before the call (kMade: the negative
    // marker an earlier call made).
    enum Marker { kNone, kRootFile, kMade, kLink, kForeign, kDir, kDangling };
    struct {
        Marker running;
        Marker notRunning;
        // A null key is absent, which differs from one set to "no"; the rows cover both, and both
        // count as off.
        const char *supportHa = nullptr;
        const char *runHa = nullptr;
        int answer = 0;
        // Set only where the call itself must leave the marker. The kMade row keeps it false
        // although its answer is 0, because there the marker existed before the call.
        bool madeNegative = false;  // the call made "/tmp/.ha.not.running"
    } const rows[] = {
        {.running = kRootFile, .notRunning = kNone, .answer = 1},
        {.running = kRootFile, .notRunning = kRootFile, .answer = 1},
        {.running = kNone, .notRunning = kMade, .supportHa = "yes", .runHa = "yes"},
        // A file of root's that the library did not make there is no negative
        // marker.
        {.running = kNone,
         .notRunning = kRootFile,
         .supportHa = "yes",
         .runHa = "yes",
         .answer = 1},
        {.running = kNone, .notRunning = kNone, .supportHa = "yes", .runHa = "yes", .answer = 1},
        {.running = kNone, .notRunning = kNone, .supportHa = "YES", .runHa = "Yes", .answer = 1},
        {.running = kNone, .notRunning = kNone, .supportHa = "yes", .madeNegative = true},
        {.running = kNone, .notRunning = kNone, .runHa = "yes", .madeNegative = true},
        {.running = kNone,
         .notRunning = kNone,
         .supportHa = "no",
         .runHa = "yes",
         .madeNegative = true},
        {.running = kNone,
         .notRunning = kNone,
         .supportHa = "yes",
         .runHa = "no",
         .madeNegative = true},
        {.running = kNone,
         .notRunning = kNone,
         .supportHa = "yes",
         .runHa = "yess",
         .madeNegative = true},
        // Only a regular file of root's is a marker: links, other users' files
        // and directories leave the answer to the keys.
        {.running = kLink, .notRunning = kNone, .madeNegative = true},
        {.running = kForeign, .notRunning = kNone, .madeNegative = true},
        {.running = kDir, .notRunning = kNone, .madeNegative = true},
        {.running = kLink, .notRunning = kNone, .supportHa = "yes", .runHa = "yes", .answer = 1},
        {.running = kNone, .notRunning = kLink, .supportHa = "yes", .runHa = "yes", .answer = 1},
        {.running = kNone, .notRunning = kForeign, .supportHa = "yes", .runHa = "yes", .answer = 1},
        {.running = kNone, .notRunning = kDir, .supportHa = "yes", .runHa = "yes", .answer = 1},
        // What sits at the negative marker's path gives way to root's marker,
        // and nothing is made where a link led.
        {.running = kNone, .notRunning = kDangling, .madeNegative = true},
        {.running = kNone, .notRunning = kForeign, .madeNegative = true},
        {.running = kNone, .notRunning = kRootFile, .madeNegative = true},
    };
    // The target exists and is a regular file, so a check that followed the link would accept it
    // as a marker. The row with kLink at the running path and no keys expects 0 and would then
    // fail.
    constexpr char kTarget[] = "/tmp/ha-link-target";
    // The test never creates this path. It is the target of the dangling link, so its existence
    // after a call means something was created through that link.
    constexpr char kPlanted[] = "/etc/ha-planted";
    WriteFile(kTarget, "");
    // The library is present in every row, so the missing call log checked at the end of a row
    // cannot be explained by there being nothing to open.
    InstallLibrary(DRAVHA_STUB);
    auto place = [&](const char *path, Marker m) {
        // Clears any earlier row's leftover, which may be a directory or a link; for a link,
        // remove_all removes the link and leaves its target. An ASSERT failing in this lambda
        // leaves only the lambda, so the failure is recorded but the row still runs on.
        std::filesystem::remove_all(path);
        switch (m) {
            case kNone:
                break;
            case kRootFile:
                WriteFile(path, "");
                break;
            case kMade:
                // With both keys absent the answer is 0, and the library makes and records its own
                // negative marker. The running path must already be settled, since a valid marker
                // there would give 1.
                Keys(nullptr, nullptr);
                ASSERT_EQ(DRAVHAIsRunning(), 0);
                break;
            case kLink:
                ASSERT_EQ(symlink(kTarget, path), 0);
                break;
            case kForeign:
                WriteFile(path, "");
                ASSERT_EQ(chown(path, 1000, 1000), 0);
                break;
            case kDir:
                ASSERT_EQ(mkdir(path, 0755), 0);
                break;
            case kDangling:
                ASSERT_EQ(symlink(kPlanted, path), 0);
                break;
        }
    };
    int i = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE("row " + std::to_string(i++));
        // Drops the record left by an earlier row. Otherwise a kRootFile placed by this test might
        // be judged by a record that belongs to another row's marker.
        std::filesystem::remove_all("/tmp/.made-by-root");
        // The order matters: kMade in the second placement calls DRAVHAIsRunning(), which looks at
        // the running marker, and it also clears the keys, so the row's own keys can be set only
        // afterwards.
        place(kRunning, row.running);
        place(kNotRunning, row.notRunning);
        Keys(row.supportHa, row.runHa);

        EXPECT_EQ(DRAVHAIsRunning(), row.answer);

        struct stat st;
        // Uses lstat so that a link still standing at the path is seen as a link and not as the
        // file it points to.
        const bool hasNegative = lstat(kNotRunning, &st) == 0;
        if (row.madeNegative) {
            // Must stop the test on failure, because st is filled in only when lstat succeeded.
            ASSERT_TRUE(hasNegative);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, 0u);
            // Recorded as the file made for that name.
            struct stat record;
            ASSERT_EQ(lstat("/tmp/.made-by-root/.ha.not.running", &record), 0);
            // Equal inode numbers mean the marker and its record are two names of one file, so a
            // different file later put at the marker's path does not match the record.
            EXPECT_EQ(record.st_ino, st.st_ino);
        } else if (row.notRunning == kNone) {
            // With no marker placed and none expected, the answer was 1: a positive answer taken
            // from the keys leaves no negative marker behind.
            EXPECT_FALSE(hasNegative);
        } else if (row.notRunning == kForeign) {
            // When the keys say HA is on, another user's file is ignored and also left in place
            // with its owner unchanged.
            EXPECT_TRUE(hasNegative && S_ISREG(st.st_mode) && st.st_uid == 1000u);
        }
        EXPECT_FALSE(Exists(kPlanted));
        // The call neither creates nor removes anything at the running marker's path, even when
        // what stands there is not a valid marker.
        EXPECT_EQ(Exists(kRunning), row.running != kNone);
        if (row.answer == 1) continue;

        // With HA off the library is never opened.
        char szIF[16] = "";
        EXPECT_EQ(DRAVHADlInit(), -2);
        // Starts as a non-null value, so the null expected below shows that the failed lookup
        // cleared the caller's pointer.
        void *fp = &fp;
        EXPECT_EQ(DRAVHADlGetFP("HANodeRoleGet", &fp), -2);
        EXPECT_EQ(fp, nullptr);
        EXPECT_EQ(HALibNodeRoleGet(), 0);
        EXPECT_EQ(HALibGetHeartbeatIF(szIF, sizeof(szIF)), -1);
        EXPECT_EQ(DRAVHALibGetPartitionSize("sda", 3), 0u);
        EXPECT_FALSE(Exists(kCalls));
    }
}

// The negative marker outranks the keys. Turning both keys on changes nothing while the marker
// stands; once it is unlinked the same keys give 1, and that answer writes neither marker.
TEST(HAIsRunning, NegativeAnswerIsKeptUntilItsMarkerGoes) {
    Keys(nullptr, "yes");
    EXPECT_EQ(DRAVHAIsRunning(), 0);
    ASSERT_TRUE(Exists(kNotRunning));
    Keys("yes", "yes");
    EXPECT_EQ(DRAVHAIsRunning(), 0);
    ASSERT_EQ(unlink(kNotRunning), 0);
    EXPECT_EQ(DRAVHAIsRunning(), 1);
    EXPECT_FALSE(Exists(kRunning));
    EXPECT_FALSE(Exists(kNotRunning));
}

TEST(HALibrary, ProxiesForwardArgumentsAndResults) {
    // The answers differ between most entry points, so a proxy wired to the wrong one shows up.
    // The partition size needs more than 32 bits: cut to 32 it would come back as 0x34567890. For
    // entry points with an output buffer, the state holds the text to put there.
    HAOn(DRAVHA_STUB,
         "HAGetHeartbeatIF=eth1\nHALogMessageSend=3\nHALogMessageWrite=-7\nHANodeRoleGet=2\n"
         "DRAVDrbdNameGet=/dev/drbd0\nDRAVHASpaceCreate=0\nDRAVHASpaceDelete=-5\n"
         "DRAVHASpaceExpandResize=4\nDRAVHAGetPartitionSize=0x1234567890\n");
    char szIF[16] = "";
    char szDev[128] = "";
    struct {
        // One signature for all proxies; long long holds both the negative results and the large
        // size without loss.
        std::function<long long()> call;
        long long result;
        std::vector<std::string> fields;
    } const rows[] = {
        {[&] { return HALibGetHeartbeatIF(szIF, sizeof(szIF)); }, 0, {"HAGetHeartbeatIF", "16"}},
        {[] { return HALibLogMessageSend(1, 2, "Volume 1 degraded", "admin"); },
         3,
         {"HALogMessageSend", "1", "2", "Volume 1 degraded", "admin"}},
        {[] { return HALibLogMessageWrite(4, 0, "text", "root"); },
         -7,
         {"HALogMessageWrite", "4", "0", "text", "root"}},
        {[] { return HALibNodeRoleGet(); }, 2, {"HANodeRoleGet"}},
        {[&] { return DRAVHALibDrbdNameGet("/dev/md2", szDev, sizeof(szDev)); },
         0,
         {"DRAVDrbdNameGet", "/dev/md2", "128"}},
        {[] { return DRAVHALibSpaceCreate("/dev/md2", "/dev/vg1"); },
         0,
         {"DRAVHASpaceCreate", "/dev/md2", "/dev/vg1"}},
        {[] { return DRAVHALibSpaceDelete("/dev/drbd0"); },
         -5,
         {"DRAVHASpaceDelete", "/dev/drbd0"}},
        {[] { return DRAVHALibSpaceExpandResize("/dev/md2", "/dev/vg1"); },
         4,
         {"DRAVHASpaceExpandResize", "/dev/md2", "/dev/vg1"}},
        {[] { return static_cast<long long>(DRAVHALibGetPartitionSize("sdb", 3)); },
         0x1234567890LL,
         {"DRAVHAGetPartitionSize", "sdb", "3"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fields[0]);
        (void)unlink(kCalls);
        EXPECT_EQ(row.call(), row.result);
        // Each proxy opens the library for its call and closes it after.
        const std::vector<std::vector<std::string>> expected = {
            {"load"}, {"HAEnvPathInit"}, row.fields, {"unload"}};
        // Compares whole calls, arguments included, so the buffer sizes 16 and 128 must reach the
        // library as the proxies received them.
        EXPECT_EQ(Calls(), expected);
    }
    // Only one row writes to each buffer, so the text is still there to check after the loop.
    EXPECT_STREQ(szIF, "eth1");
    EXPECT_STREQ(szDev, "/dev/drbd0");
}

// Counting the references: two inits make 2, the proxy goes to 3 and back to 2, the lookup makes
// 3, and two closes leave 1. The library is loaded once and unloaded only when the third close
// brings the count to 0.
TEST(HALibrary, NestedReferencesShareOneHandle) {
    HAOn(DRAVHA_STUB, "HANodeRoleGet=1\n");
    testsupport::LogCapture log;
    ASSERT_EQ(DRAVHADlInit(), 0);
    ASSERT_EQ(DRAVHADlInit(), 0);
    EXPECT_EQ(CallNames(), (Names{"load", "HAEnvPathInit"}));

    EXPECT_EQ(HALibNodeRoleGet(), 1);
    void *fp = nullptr;
    ASSERT_EQ(DRAVHADlGetFP("HANodeRoleGet", &fp), 0);
    EXPECT_NE(fp, nullptr);
    DRAVHADlClose();  // the lookup's reference
    DRAVHADlClose();
    EXPECT_EQ(CallNames(), (Names{"load", "HAEnvPathInit", "HANodeRoleGet"}));

    DRAVHADlClose();  // the last one closes the library
    EXPECT_EQ(CallNames(), (Names{"load", "HAEnvPathInit", "HANodeRoleGet", "unload"}));
    // Nothing left to drop: no complaint.
    DRAVHADlClose();
    EXPECT_TRUE(log.Texts().empty());
}

TEST(HALibrary, MissingEntryPointFailsThatProxyOnly) {
    HAOn(DRAVHA_STUB_NO_NODE_ROLE, "HANodeRoleGet=2\nHAGetHeartbeatIF=bond0\n");
    QLIBCErrSet(0);
    testsupport::LogCapture log;
    EXPECT_EQ(HALibNodeRoleGet(), 0);
    char szIF[16] = "";
    EXPECT_EQ(HALibGetHeartbeatIF(szIF, sizeof(szIF)), 0);
    EXPECT_STREQ(szIF, "bond0");
    // Two complete rounds: the failed proxy also dropped its reference, or the first "unload"
    // would be missing and the second proxy would not load the library anew.
    EXPECT_EQ(CallNames(), (Names{"load", "HAEnvPathInit", "unload", "load", "HAEnvPathInit",
                                  "HAGetHeartbeatIF", "unload"}));
    // The lookup itself succeeds with no address, and holds its reference.
    void *fp = &fp;
    // A return of 0 alone does not mean the function can be called; the address must be checked
    // too. Either way the caller owes a DRAVHADlClose(), which here causes the unload.
    ASSERT_EQ(DRAVHADlGetFP("HANodeRoleGet", &fp), 0);
    EXPECT_EQ(fp, nullptr);
    DRAVHADlClose();
    EXPECT_EQ(CallNames().back(), "unload");
    // A missing entry point is no error: nothing is logged or recorded.
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(QLIBCErrGet(), 0);
}

// The rows fail at successive stages of opening: dlopen, the lookup of HAEnvPathInit, and that
// function's own result. The proxy returns 0 for each, and the logged call names show how far the
// opening got.
TEST(HALibrary, LibraryThatCannotBeOpenedOrInitialised) {
    struct {
        const char *stub;  // nullptr: no library installed
        const char *state;
        const char *logged;
        Names calls;  // of the failed opening
    } const rows[] = {
        {nullptr, "", "ha_dl_init\\.cpp:[0-9]+ Failed to dlopen\\.", {}},
        {DRAVHA_STUB_NO_ENV_INIT,
         "",
         "ha_dl_init\\.cpp:[0-9]+ Failed to dlsym: .*HAEnvPathInit.*",
         {"load"}},
        {DRAVHA_STUB,
         "HAEnvPathInit=-1\n",
         "ha_dl_init\\.cpp:[0-9]+ Failed to HAEnvPathInit\\.",
         {"load", "HAEnvPathInit"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.logged);
        std::filesystem::remove(kLibrary);
        (void)unlink(kCalls);
        // Used here for the keys and the state; the library it installs is then removed or
        // replaced as the row asks.
        HAOn(DRAVHA_STUB, row.state);
        if (row.stub == nullptr)
            std::filesystem::remove(kLibrary);
        else
            InstallLibrary(row.stub);
        testsupport::LogCapture log;

        EXPECT_EQ(HALibNodeRoleGet(), 0);
        EXPECT_TRUE(log.Has(row.logged));
        // The failure is logged twice, first by the opening with its cause and then by the lookup
        // with the name of the function wanted.
        EXPECT_TRUE(log.Has("ha_dl_get_fp\\.cpp:[0-9]+ Failed to DRAVHADlGetFP: HANodeRoleGet\\."));
        // No row lists "unload": a failure after dlopen does not close the handle.
        EXPECT_EQ(CallNames(), row.calls);

        // A library that was opened stays open without a reference; the next
        // close finds it and closes it.
        log.Clear();
        DRAVHADlClose();
        // Without a library there was never a handle, so the close has nothing to report or
        // unload.
        if (row.stub == nullptr) {
            EXPECT_TRUE(log.Texts().empty());
            continue;
        }
        EXPECT_TRUE(log.Has(".*gHADLHandleRef == 0 but gHADLHandle exists\\."));
        // The close also clears the way for the next row, which runs in the same process and
        // expects its calls to begin with a fresh "load".
        EXPECT_EQ(CallNames().back(), "unload");
    }
}

// The error code is reset before each call, so a code left by the previous one cannot satisfy the
// check. The return values differ: DRAVHADlGetFP() gives -1 for a null argument, while
// DRAVHAGetPriority() gives 0 and the recorded code marks the failure.
TEST(HALibrary, BadArguments) {
    void *fp = nullptr;
    int nice = 0;
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVHADlGetFP(nullptr, &fp), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVHADlGetFP("HANodeRoleGet", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVHAGetPriority(&nice, nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(HAPriority, StorageWebProgramsByCommandName) {
    // PR_GET_NAME needs 16 bytes, the 15 of the name and its terminator. The name is put back at
    // the end because the test renames its own thread.
    char saved[16] = "";
    ASSERT_EQ(prctl(PR_GET_NAME, saved), 0);
    struct {
        // "volumehandler.cgi" is seen as "volumehandler.c", which "volumehandler.x" misses by its
        // last byte alone. "iscsi.cgi.old" fits whole and must not match just because it starts
        // with "iscsi.cgi".
        const char *name;  // the kernel keeps 15 bytes of it
        int caller;
    } const rows[] = {
        {"volumehandler.cgi", 1},
        {"iscsi.cgi", 1},
        {"iscsihandler.cgi", 1},
        {"poolhandler.cgi", 1},
        {"sparehandler.cgi", 1},
        {"storagehandler.cgi", 1},
        {"iscsi", 1},
        {"volumehandler.x", 0},
        {"iscsi.cgi.old", 0},
        {"updater", 0},
    };
    Keys("yes", "yes");
    for (const auto &row : rows) {
        ASSERT_EQ(prctl(PR_SET_NAME, row.name), 0);
        EXPECT_EQ(HAStorageCGICallerTest(), row.caller) << row.name;
    }
    // Not while HA is off.
    Keys("yes", "no");
    // This name answered 1 in the table, so the 0 below is due to the runha key alone.
    ASSERT_EQ(prctl(PR_SET_NAME, "volumehandler.cgi"), 0);
    EXPECT_EQ(HAStorageCGICallerTest(), 0);
    ASSERT_EQ(prctl(PR_SET_NAME, saved), 0);
}

// A caller's priorities during the library's call, each row with its stub
// installed in a sandbox of its own.
struct HAPriorityRow {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits or underscores.
    const char *what;
    const char *stub;
    const char *name;
    // What HALibNodeRoleGet() returns. A 0 also tells the test that the entry point was never
    // reached and so must not appear among the calls.
    int result;
    bool raised;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HAPriorityRow. Without it a failure would print the row's raw bytes.
void PrintTo(const HAPriorityRow &row, std::ostream *os) {
    *os << row.what;
}

const HAPriorityRow kPriorityRows[] = {
    {"Volumehandler", DRAVHA_STUB, "volumehandler.cgi", 2, true},
    // The entry point is missing: the library's initialisation, made inside
    // the proxy, still sees the raised priority.
    {"VolumehandlerWithoutTheEntryPoint", DRAVHA_STUB_NO_NODE_ROLE, "volumehandler.cgi", 0, true},
    {"Updater", DRAVHA_STUB, "updater", 2, false},
};

class HAPriorityRows : public ::testing::TestWithParam<HAPriorityRow> {};

TEST_P(HAPriorityRows, RaisedDuringTheCallAndRestoredAfter) {
    constexpr int kNice = 5;
    constexpr int kIOPrio = 0x4006;  // best-effort class, level 6
    const HAPriorityRow &row = GetParam();
    constexpr char kResult[] = "/tmp/ha-child.result";
    (void)unlink(kCalls);
    HAOn(row.stub, "HANodeRoleGet=2\n");
    // The name and priorities are changed in a child process, so the test process keeps its own.
    // The child's variables are lost with it, which is why the results travel through a file.
    ASSERT_EQ(testsupport::InChild([&] {
                  (void)prctl(PR_SET_NAME, row.name);
                  (void)setpriority(PRIO_PROCESS, 0, kNice);
                  (void)syscall(SYS_ioprio_set, 1, getpid(), kIOPrio);
                  int result = HALibNodeRoleGet();
                  FILE *fp = fopen(kResult, "w");
                  if (fp == nullptr) return 1;
                  fprintf(fp, "%d %d %ld\n", result, getpriority(PRIO_PROCESS, 0),
                          syscall(SYS_ioprio_get, 1, getpid()));
                  // A failed close may mean the line never reached the file, so it counts as a
                  // failure of the child.
                  return fclose(fp) == 0 ? 0 : 1;
              }),
              0);

    // Starting values that no row expects, so an empty result file fails the checks below.
    int result = -9, niceAfter = -99;
    long ioAfter = -1;
    std::istringstream(testsupport::ReadFile(kResult)) >> result >> niceAfter >> ioAfter;
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(niceAfter, kNice);
    EXPECT_EQ(ioAfter, kIOPrio);

    // The raised I/O priority 0x2000 is class 1 shifted left by 13 bits, realtime, with level 0;
    // the caller's 0x4006 is class 2 with level 6. An unraised caller must be seen with exactly
    // the values the child set.
    const std::vector<std::string> during =
        row.raised ? std::vector<std::string>{"nice=-15", "ioprio=0x2000"}
                   : std::vector<std::string>{"nice=5", "ioprio=0x4006"};
    std::vector<std::vector<std::string>> expected = {{"HAEnvPathInit"}};
    if (row.result != 0) expected.push_back({"HANodeRoleGet"});
    // Both the initialisation and the entry point must see the same priorities. For
    // "Volumehandler" this gives HAEnvPathInit and HANodeRoleGet, each followed by "nice=-15" and
    // "ioprio=0x2000".
    for (auto &call : expected) call.insert(call.end(), during.begin(), during.end());
    EXPECT_EQ(Calls(true), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HAPriorityRows, ::testing::ValuesIn(kPriorityRows),
                         [](const ::testing::TestParamInfo<HAPriorityRow> &i) {
                             // Names each case after its row, for example ending in "/Updater",
                             // instead of by its index.
                             return std::string(i.param.what);
                         });
