// File utilities and the extended status record, on real files of the sandbox,
// and through a stand-in kernel table where this kernel cannot show a case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/ext_stat.h"
#include "support/containers.h"
#include "support/dir_state.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/planted.h"

using testsupport::Items;
using testsupport::LogCapture;
using testsupport::WriteFile;

namespace {

// Gives the upper bound for a file's stamp: read after the write, the fine clock is not behind the
// coarse one the kernel stamped with.
struct timespec RealNow() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// No later than the time the kernel stamps a file with now: it takes that
// from its coarse clock, which may lag the fine one into the second before.
struct timespec StampFloor() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

// Returns void because a failed ASSERT leaves with a bare return. That ends this helper only, so
// the calling test runs on after a failure here. Both nanosecond parts are set to zero.
void SetTimes(const std::string &path, time_t atime, time_t mtime) {
    struct timespec ts[2] = {{atime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << strerror(errno);
}

// Fills the whole record, any padding included, with one byte. A caller can then tell which bytes
// a call left alone: 0 serves where a field must read as unset, 0xAB where even a written zero has
// to show.
DRAVSTAT Filled(unsigned char byte) {
    DRAVSTAT st;
    memset(&st, byte, sizeof(st));
    return st;
}

// A stand-in for the appliance kernel: answers with a record the test sets and
// remembers what it was asked.
struct FakeKernel {
    // The state is static because the table holds plain function pointers, which carry no object.
    // It therefore outlives a test, and the fixture has to reset it before each one.
    static inline DRAVSTAT record;
    static inline std::vector<unsigned> statFlags;
    static inline int setTimesErrno = 0;
    static inline int setCrtimeErrno = 0;
    static inline std::vector<struct timespec> crtimesSet;
    static inline int setTimesCalls = 0;

    // Logs the flags of each call in order, so a test can check how often the library asked and
    // for what. It ignores the path, which is why StatFd may pass nullptr.
    static int Stat(const char *, unsigned flags, DRAVSTAT *pSt) {
        statFlags.push_back(flags);
        DRAVSTAT out = record;
        // Without DRAVST_BASIC the caller's own record is the starting point and only the two
        // creation time fields change. Code that needs the other times for a fallback gets nothing
        // useful from such a call and has to ask a second time.
        if (!(flags & DRAVST_BASIC)) {  // like the kernel: only what was asked for
            out = *pSt;
            out.st_crtime_sec = record.st_crtime_sec;
            out.st_crtime_nsec = record.st_crtime_nsec;
        }
        *pSt = out;
        return 0;
    }
    static int StatFd(int, unsigned flags, DRAVSTAT *pSt) { return Stat(nullptr, flags, pSt); }
    static int SetTimes(const char *, const struct timespec *, int) {
        ++setTimesCalls;
        // The chosen errno also decides the result: 0 means success, any other value means -1 with
        // that errno.
        errno = setTimesErrno;
        return setTimesErrno ? -1 : 0;
    }
    static int SetCrtime(const char *, const struct timespec *pCrtime) {
        // The time is copied before the outcome is decided, so a failing call is counted as well.
        // The failure table in UTimeCreationTimeAndFailureCodes relies on this with its crCalls of
        // 1.
        crtimesSet.push_back(*pCrtime);
        errno = setCrtimeErrno;
        return setCrtimeErrno ? -1 : 0;
    }
};

// Routes the library's status and time calls to FakeKernel for the length of one test. SetUp
// clears the shared state before it installs the table, and TearDown puts the earlier table back
// so that later tests on real files reach the real kernel again.
class FileOnFakeKernel : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeKernel::record = Filled(0);
        FakeKernel::statFlags.clear();
        FakeKernel::crtimesSet.clear();
        FakeKernel::setTimesErrno = FakeKernel::setCrtimeErrno = 0;
        FakeKernel::setTimesCalls = 0;
        // The returned table must be kept, since TearDown has nothing else to restore from. The
        // installed one is a member, so it lives until after TearDown has replaced it.
        previous_ = qlibc::platform::SetExtStat(&ops_);
    }
    void TearDown() override { qlibc::platform::SetExtStat(previous_); }

  private:
    // The first two slots share one function, so a test on this table cannot tell which of the two
    // a call went through.
    const qlibc::platform::ExtStatOps ops_ = {FakeKernel::Stat, FakeKernel::Stat,
                                              FakeKernel::StatFd, FakeKernel::SetTimes,
                                              FakeKernel::SetCrtime};
    const qlibc::platform::ExtStatOps *previous_ = nullptr;
};

}  // namespace

TEST(FileStat, RealFileCarriesItsCreationTimeAndStandardFields) {
    // The two clock readings bracket the write: the coarse clock before it is the lower bound, the
    // fine clock after it the upper one.
    struct timespec before = StampFloor();
    WriteFile("/tmp/made", "12345");
    struct timespec after = RealNow();
    // Older access and modification times: a creation time taken from the
    // fallback would be 2001, the real one is now.
    SetTimes("/tmp/made", 1000000000, 1000000100);

    // Filled with 0xAB rather than zeros so that the byte check further down can tell an untouched
    // byte from one written as zero.
    DRAVSTAT st = Filled(0xAB);
    ASSERT_EQ(QLIBCFileStat("/tmp/made", DRAVST_BASIC | DRAVST_CRTIME, &st), 0);
    struct stat ref;
    // The reference is read after SetTimes, and nothing changes the file between the two status
    // calls, so their fields have to agree.
    ASSERT_EQ(stat("/tmp/made", &ref), 0);
    // 64-bit fields sit on 4-byte boundaries: compare copies (+), never references.
    EXPECT_EQ(+st.st_size, 5);
    EXPECT_EQ(st.st_mode, ref.st_mode);
    EXPECT_EQ(+st.st_ino, ref.st_ino);
    EXPECT_EQ(st.st_uid, ref.st_uid);
    EXPECT_EQ(+st.st_dev, ref.st_dev);
    EXPECT_EQ(st.st_atime_sec, 1000000000);
    EXPECT_EQ(st.st_mtime_sec, 1000000100);
    // Whole seconds are precise enough: the fallback would give 1000000000, far below the lower
    // bound.
    EXPECT_GE(st.st_crtime_sec, before.tv_sec);
    EXPECT_LE(st.st_crtime_sec, after.tv_sec);
    // The kernel fields behind the creation time are neither read nor written.
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(&st);
    // Compares byte by byte from offset 104 to the end of the record; a single write there, even
    // of a zero, breaks the 0xAB pattern.
    for (size_t i = 104; i < sizeof(st); ++i) EXPECT_EQ(raw[i], 0xAB) << "byte " << i;

    // The creation time alone, by path and by descriptor, and by the getter.
    DRAVSTAT onlyCr = Filled(0);
    ASSERT_EQ(QLIBCFileStat("/tmp/made", DRAVST_CRTIME, &onlyCr), 0);
    EXPECT_EQ(onlyCr.st_crtime_sec, st.st_crtime_sec);
    // The file holds 5 bytes and the record started as zeros, so a size of 0 shows that the field
    // was not filled in along the way.
    EXPECT_EQ(+onlyCr.st_size, 0) << "standard fields were not asked for";
    int fd = open("/tmp/made", O_RDONLY | O_CLOEXEC);
    DRAVSTAT byFd = Filled(0);
    ASSERT_EQ(QLIBCFileFStat(fd, DRAVST_BASIC | DRAVST_CRTIME, &byFd), 0);
    close(fd);
    EXPECT_EQ(+byFd.st_ino, ref.st_ino);
    EXPECT_EQ(byFd.st_crtime_nsec, st.st_crtime_nsec);
    struct timespec cr;
    // With no known record (nullptr) and case respected (0), the getter has to find the creation
    // time from the path alone.
    ASSERT_EQ(QLIBCFileCrtimeGet("/tmp/made", nullptr, 0, &cr), 0);
    EXPECT_EQ(cr.tv_sec, st.st_crtime_sec);
    // tv_nsec is signed, so the record's value is cast to long to compare like with like.
    EXPECT_EQ(cr.tv_nsec, static_cast<long>(st.st_crtime_nsec));
}

TEST(FileStat, LinksCaseAndMissingPaths) {
    WriteFile("/tmp/CaseDir/MixedName.txt", "x");
    ASSERT_EQ(symlink("/tmp/CaseDir/MixedName.txt", "/tmp/link"), 0);
    DRAVSTAT st = Filled(0);
    // The same link is asked about twice: the stat form follows it to the regular file, the lstat
    // form reports the link itself.
    ASSERT_EQ(QLIBCFileStat("/tmp/link", DRAVST_BASIC, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(QLIBCFileLStat("/tmp/link", DRAVST_BASIC, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    struct stat ref;
    ASSERT_EQ(stat("/tmp/CaseDir/MixedName.txt", &ref), 0);
    // The directory and the file name both differ in case from what is on disk, so the lookup must
    // ignore case in more than the last part. The equal inode proves that the right file was
    // found.
    ASSERT_EQ(
        QLIBCFileCaseStat("/tmp/casedir/MIXEDNAME.TXT", DRAVST_BASIC | DRAVST_IS_CASELESS, &st), 0);
    EXPECT_EQ(+st.st_ino, ref.st_ino);
    ASSERT_EQ(QLIBCFileCaseLStat("/tmp/LINK", DRAVST_BASIC | DRAVST_IS_CASELESS, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    struct timespec cr;
    // The third argument, 1, makes the getter ignore case, here even in the first part of the
    // path.
    EXPECT_EQ(QLIBCFileCrtimeGet("/TMP/casedir/mixedname.txt", nullptr, 1, &cr), 0);

    QLIBCErrSet(0);
    // The getter has just found this file under another case; the plain call must still miss it,
    // because only the caseless variants may ignore case.
    EXPECT_EQ(QLIBCFileStat("/tmp/casedir/mixedname.txt", DRAVST_BASIC, &st), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    EXPECT_EQ(QLIBCFileCaseStat("/tmp/nothing/here", DRAVST_BASIC | DRAVST_IS_CASELESS, &st), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    EXPECT_EQ(QLIBCFileCrtimeGet("/tmp/absent", nullptr, 0, &cr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    // 999 passes as an argument because it is not negative, and fails only when the status is
    // read. A negative descriptor gives QLIBC_E_PARAM instead, as RefusedArguments shows.
    EXPECT_EQ(QLIBCFileFStat(999, DRAVST_BASIC, &st), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    // The error record keeps the source file that set the code as well as the code itself.
    EXPECT_STREQ(QLIBCErrGetFile(), "file_fstat.cpp");
}

// Runs one table over the whole family of calls. Each entry must return -1 with its code, and must
// log exactly one line or, where log is nullptr, none. The record and the time handed in stay
// uninitialised because a refused call has no reason to read them.
TEST(FileStat, RefusedArguments) {
    DRAVSTAT st;
    struct timespec ts;
    struct Case {
        const char *what;
        // A plain function pointer is enough since no lambda in the table captures anything. Both
        // outputs are offered to every entry, and each uses the one it needs or passes nullptr in
        // its place.
        int (*call)(DRAVSTAT *, struct timespec *);
        int code;
        // The condition as the library logs it, compared literally. Some entries spell the null
        // pointer NULL and others ((void *)0), so the two spellings are not interchangeable.
        const char *log;  // nullptr: nothing logged
    } cases[] = {
        {"stat NULL path",
         [](DRAVSTAT *p, struct timespec *) { return QLIBCFileStat(nullptr, 1, p); }, QLIBC_E_PARAM,
         "((void *)0) != szFilePath"},
        {"stat NULL record",
         [](DRAVSTAT *, struct timespec *) { return QLIBCFileStat("/", 1, nullptr); },
         QLIBC_E_PARAM, "((void *)0) != pSt"},
        {"stat caseless",
         [](DRAVSTAT *p, struct timespec *) { return QLIBCFileStat("/", DRAVST_IS_CASELESS, p); },
         QLIBC_E_PARAM, "!(flags & DRAVST_IS_CASELESS)"},
        {"lstat caseless",
         [](DRAVSTAT *p, struct timespec *) { return QLIBCFileLStat("/", DRAVST_IS_CASELESS, p); },
         QLIBC_E_PARAM, "!(flags & DRAVST_IS_CASELESS)"},
        {"fstat negative fd",
         [](DRAVSTAT *p, struct timespec *) { return QLIBCFileFStat(-1, 1, p); }, QLIBC_E_PARAM,
         "0 <= fd"},
        {"fstat NULL record",
         [](DRAVSTAT *, struct timespec *) { return QLIBCFileFStat(0, 1, nullptr); }, QLIBC_E_PARAM,
         "NULL != pSt"},
        {"fstat caseless",
         [](DRAVSTAT *p, struct timespec *) {
             // The only entry that expects QLIBC_E_DENIED, and the only one that logs nothing;
             // stat and lstat treat the same flag as a bad parameter.
             return QLIBCFileFStat(0, DRAVST_IS_CASELESS | 1, p);
         },
         QLIBC_E_DENIED, nullptr},
        {"case stat NULL record",
         [](DRAVSTAT *, struct timespec *) { return QLIBCFileCaseStat("/", 1, nullptr); },
         QLIBC_E_PARAM, "NULL != pSt"},
        {"case lstat NULL path",
         [](DRAVSTAT *p, struct timespec *) { return QLIBCFileCaseLStat(nullptr, 1, p); },
         QLIBC_E_PARAM, "((void *)0) != szFilePath"},
        {"crtime NULL path",
         [](DRAVSTAT *, struct timespec *t) { return QLIBCFileCrtimeGet(nullptr, nullptr, 0, t); },
         QLIBC_E_PARAM, "((void *)0) != szFilePath"},
        {"crtime NULL result",
         [](DRAVSTAT *, struct timespec *) { return QLIBCFileCrtimeGet("/", nullptr, 0, nullptr); },
         QLIBC_E_PARAM, "NULL != pTimeSpec"},
        {"utime NULL path",
         [](DRAVSTAT *, struct timespec *) { return QLIBCFileUTime(nullptr, 1, nullptr); },
         QLIBC_E_PARAM, "((void *)0) != szFilePath"},
        {"utime creation time without times",
         [](DRAVSTAT *, struct timespec *) { return QLIBCFileUTime("/tmp", 3, nullptr); },
         QLIBC_E_PARAM, "((void *)0) != pTime"},
    };
    for (const auto &c : cases) {
        // One capture per entry, so that the line count below covers this call alone.
        LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(c.call(&st, &ts), -1) << c.what;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.what;
        if (c.log == nullptr) {
            EXPECT_TRUE(log.Texts().empty()) << c.what;
        } else {
            // Has to be an ASSERT: the next check reads the first line, which would not exist if
            // nothing had been logged.
            ASSERT_EQ(log.Texts().size(), 1u) << c.what;
            // The text is matched letter by letter, spelling included, so it may change only
            // together with the library's message.
            std::string want = std::string(" Invaild Argument (") + c.log + ")=[0]";
            EXPECT_NE(log.Texts()[0].find(want), std::string::npos)
                << c.what << ": " << log.Texts()[0];
        }
    }
}

// A creation time of 0 seconds counts as missing and is replaced by the earliest of the
// modification, change and access times. An access time of 0 or -1 seconds is left out of that
// choice, or it would always win.
TEST_F(FileOnFakeKernel, MissingCreationTimeFallsBackToTheEarliestTime) {
    struct Case {
        // Fields an entry does not name are zero, so leaving out atime is how an entry says that
        // the access time is unset.
        int32_t atime = 0, mtime, ctime;
        uint32_t ansec = 0, mnsec = 0, cnsec = 0;
        int32_t wantSec;
        uint32_t wantNsec = 0;
    } cases[] = {
        {.atime = 300, .mtime = 200, .ctime = 250, .wantSec = 200},  // modification time earliest
        {.atime = 300, .mtime = 200, .ctime = 100, .wantSec = 100},  // change time earliest
        {.atime = 50,
         .mtime = 200,
         .ctime = 100,
         .ansec = 7,
         .wantSec = 50,
         .wantNsec = 7},                               // a set access time counts
        {.mtime = 200, .ctime = 100, .wantSec = 100},  // an unset access time does not
        {.atime = -1, .mtime = 200, .ctime = 100, .wantSec = 100},
        {.atime = 500,
         .mtime = 100,
         .ctime = 100,
         .mnsec = 9,
         .cnsec = 3,
         .wantSec = 100,
         .wantNsec = 3},  // equal seconds: nanoseconds decide
    };
    // In the last entry access is at 500 s, modification at 100 s 9 ns and change at 100 s 3 ns.
    // The seconds tie at 100, so the smaller nanosecond part wins and the result is 100 s 3 ns.
    for (const auto &c : cases) {
        // Also sets the creation time back to zero, which is what triggers the fallback.
        FakeKernel::record = Filled(0);
        FakeKernel::record.st_atime_sec = c.atime;
        FakeKernel::record.st_atime_nsec = c.ansec;
        FakeKernel::record.st_mtime_sec = c.mtime;
        FakeKernel::record.st_mtime_nsec = c.mnsec;
        FakeKernel::record.st_ctime_sec = c.ctime;
        FakeKernel::record.st_ctime_nsec = c.cnsec;
        // Both ways of asking must give the same time. The casts give the list one element type,
        // which the loop needs.
        for (unsigned flags : {unsigned(DRAVST_BASIC | DRAVST_CRTIME), unsigned(DRAVST_CRTIME)}) {
            FakeKernel::statFlags.clear();
            DRAVSTAT st = Filled(0);
            ASSERT_EQ(QLIBCFileStat("/any", flags, &st), 0);
            EXPECT_EQ(st.st_crtime_sec, c.wantSec) << "atime " << c.atime << " flags " << flags;
            EXPECT_EQ(st.st_crtime_nsec, c.wantNsec) << "atime " << c.atime << " flags " << flags;
            // Without the standard fields the kernel is asked again for them.
            std::vector<unsigned> asked = {flags};
            // DRAVST_CRTIME alone leads to two calls, first with the caller's flags and then with
            // DRAVST_BASIC. With both flags set, the first answer already holds the times and no
            // second call may follow.
            if (!(flags & DRAVST_BASIC)) asked.push_back(DRAVST_BASIC);
            EXPECT_EQ(FakeKernel::statFlags, asked);
        }
    }
    // A set creation time stays; other flag bits reach the kernel unchanged.
    FakeKernel::record.st_crtime_sec = 42;
    FakeKernel::statFlags.clear();
    DRAVSTAT st = Filled(0);
    ASSERT_EQ(QLIBCFileStat("/any", 0x2 | DRAVST_BASIC | DRAVST_CRTIME, &st), 0);
    // The record still holds the last entry's times, whose earliest is 100, so 42 cannot have come
    // from the fallback.
    EXPECT_EQ(st.st_crtime_sec, 42);
    // 0xB is the extra bit 0x2 together with the two named flags. The single element also shows
    // that a set creation time needs no second call.
    EXPECT_EQ(FakeKernel::statFlags, std::vector<unsigned>{0xB});

    // The getter: the known record's times give the fallback, and only the
    // creation time is asked for then.
    FakeKernel::record.st_crtime_sec = 0;
    FakeKernel::statFlags.clear();
    DRAVSTAT known = Filled(0);
    known.st_atime_sec = 900;
    known.st_mtime_sec = 800;
    known.st_ctime_sec = 700;
    struct timespec cr;
    // The known record's earliest time is its change time, 700, while the fake's own record would
    // give 100. A result of 700 therefore proves that the known record was used. The 1 for
    // ignoring case shows up as DRAVST_IS_CASELESS in the flags.
    ASSERT_EQ(QLIBCFileCrtimeGet("/any", &known, 1, &cr), 0);
    EXPECT_EQ(cr.tv_sec, 700);
    EXPECT_EQ(FakeKernel::statFlags, std::vector<unsigned>{DRAVST_CRTIME | DRAVST_IS_CASELESS});
}

TEST(FileUTime, SetsAccessAndModificationTimes) {
    WriteFile("/tmp/target", "t");
    ASSERT_EQ(symlink("/tmp/target", "/tmp/tlink"), 0);
    // The order is access, modification, creation. The third is ignored as long as
    // QLIBC_UTIME_CRTIME is not among the flags.
    struct timespec times[3] = {{1100000000, 111}, {1200000000, 222}, {0, 0}};
    ASSERT_EQ(QLIBCFileUTime("/tmp/target", QLIBC_UTIME_ATIME_MTIME, times), 0);
    DRAVSTAT st;
    ASSERT_EQ(QLIBCFileStat("/tmp/target", DRAVST_BASIC, &st), 0);
    EXPECT_EQ(st.st_atime_sec, 1100000000);
    EXPECT_EQ(st.st_atime_nsec, 111u);
    EXPECT_EQ(st.st_mtime_sec, 1200000000);
    EXPECT_EQ(st.st_mtime_nsec, 222u);

    // Not following the link: the link gets the times, the target keeps its own.
    struct timespec other[3] = {{1300000000, 0}, {1300000000, 0}, {0, 0}};
    // The new times differ from the target's, so the two reads that follow can tell which of the
    // two files was changed.
    ASSERT_EQ(QLIBCFileUTime("/tmp/tlink", QLIBC_UTIME_ATIME_MTIME | QLIBC_UTIME_NOFOLLOW, other),
              0);
    ASSERT_EQ(QLIBCFileLStat("/tmp/tlink", DRAVST_BASIC, &st), 0);
    EXPECT_EQ(st.st_mtime_sec, 1300000000);
    ASSERT_EQ(QLIBCFileStat("/tmp/target", DRAVST_BASIC, &st), 0);
    EXPECT_EQ(st.st_mtime_sec, 1200000000);

    // No times: now.
    struct timespec before = StampFloor();
    ASSERT_EQ(QLIBCFileUTime("/tmp/target", QLIBC_UTIME_ATIME_MTIME, nullptr), 0);
    ASSERT_EQ(QLIBCFileStat("/tmp/target", DRAVST_BASIC, &st), 0);
    // A lower bound is enough: the times set before lie years in the past, so a call that did
    // nothing would fail here.
    EXPECT_GE(st.st_mtime_sec, before.tv_sec);
    EXPECT_GE(st.st_atime_sec, before.tv_sec);

    // This kernel cannot set a creation time: refused, and logged on request.
    LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileUTime("/tmp/target", QLIBC_UTIME_CRTIME | QLIBC_UTIME_LOG, times), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_DENIED);
    EXPECT_TRUE(
        log.Has("file_utime\\.cpp:[0-9]+ failed to DRAVUtime \\[/tmp/target\\], err: Function not "
                "implemented"));
    log.Clear();
    // Without QLIBC_UTIME_LOG a failure is silent and leaves only the code. A missing file is
    // QLIBC_E_SYSCALL, not QLIBC_E_DENIED. The capture was cleared first so that the line from the
    // previous call does not count.
    EXPECT_EQ(QLIBCFileUTime("/tmp/none", QLIBC_UTIME_ATIME_MTIME, times), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_SYSCALL);
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(FileOnFakeKernel, UTimeCreationTimeAndFailureCodes) {
    // All six numbers differ, so a mixed-up index would show: the creation time must be the third
    // element, 30 s 3 ns.
    struct timespec times[3] = {{10, 1}, {20, 2}, {30, 3}};
    ASSERT_EQ(QLIBCFileUTime("/any", QLIBC_UTIME_ATIME_MTIME | QLIBC_UTIME_CRTIME, times), 0);
    ASSERT_EQ(FakeKernel::crtimesSet.size(), 1u);
    EXPECT_EQ(FakeKernel::crtimesSet[0].tv_sec, 30);
    EXPECT_EQ(FakeKernel::crtimesSet[0].tv_nsec, 3);

    // Each entry makes one of the two steps fail. EPERM and EACCES from setting the times, and
    // ENOSYS from setting the creation time, give QLIBC_E_DENIED; EIO and EROFS give
    // QLIBC_E_SYSCALL. The log field is a pattern, hence the escaped brackets.
    struct Case {
        int timesErr = 0, crErr = 0, code;
        size_t crCalls = 0;
        const char *log;
    } cases[] = {
        {.timesErr = EPERM,
         .code = QLIBC_E_DENIED,
         .log = "failed to __NR_utimensat \\[/any\\], err: Operation not permitted"},
        {.timesErr = EACCES, .code = QLIBC_E_DENIED, .log = "failed to __NR_utimensat .*"},
        {.timesErr = EIO,
         .code = QLIBC_E_SYSCALL,
         .log = "failed to __NR_utimensat \\[/any\\], err: Input/output error"},
        {.crErr = ENOSYS, .code = QLIBC_E_DENIED, .crCalls = 1, .log = "failed to DRAVUtime .*"},
        {.crErr = EROFS,
         .code = QLIBC_E_SYSCALL,
         .crCalls = 1,
         .log = "failed to DRAVUtime \\[/any\\], err: Read-only file system"},
    };
    for (const auto &c : cases) {
        // Drops the creation times recorded earlier, by the successful call or the previous entry,
        // so that the size below counts this entry only.
        FakeKernel::crtimesSet.clear();
        FakeKernel::setTimesErrno = c.timesErr;
        FakeKernel::setCrtimeErrno = c.crErr;
        LogCapture log;
        // 0x3 asks for both steps. The access and modification times go first, so an entry with
        // timesErr set never reaches SetCrtime and expects crCalls of 0.
        EXPECT_EQ(QLIBCFileUTime("/any", 0x3 | QLIBC_UTIME_LOG, times), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.log;
        EXPECT_EQ(FakeKernel::crtimesSet.size(), c.crCalls) << "a failed utimensat skips the rest";
        EXPECT_TRUE(log.Has(std::string("file_utime\\.cpp:[0-9]+ ") + c.log)) << c.log;
    }
    // The creation time alone does not touch the other two.
    FakeKernel::setTimesErrno = FakeKernel::setCrtimeErrno = 0;
    // The calls above have already raised this counter, so it must go back to zero before it can
    // prove that nothing was called.
    FakeKernel::setTimesCalls = 0;
    EXPECT_EQ(QLIBCFileUTime("/any", QLIBC_UTIME_CRTIME, times), 0);
    EXPECT_EQ(FakeKernel::setTimesCalls, 0);
}

// Both checks follow links and answer 0 for a dangling link, a missing path or a device. They
// differ on the root, a relative path and NULL: CheckDir refuses these with a code and a log line,
// while IsRegular is only expected to answer 0.
TEST(FileTests, CheckDirAndIsRegular) {
    WriteFile("/tmp/plain", "p");
    ASSERT_EQ(symlink("/tmp", "/tmp/dirlink"), 0);
    ASSERT_EQ(symlink("/tmp/plain", "/tmp/filelink"), 0);
    ASSERT_EQ(symlink("/tmp/gone", "/tmp/dangling"), 0);
    struct Case {
        const char *path;
        int dir, regular;
        bool refused;  // CheckDir refuses the argument
    } cases[] = {
        {"/tmp", 1, 0, false},
        {"/tmp/dirlink", 1, 0, false},
        {"/tmp/plain", 0, 1, false},
        {"/tmp/filelink", 0, 1, false},
        {"/tmp/dangling", 0, 0, false},
        {"/tmp/absent", 0, 0, false},
        {"/dev/null", 0, 0, false},
        {"/", 0, 0, true},
        {"tmp", 0, 0, true},
        {nullptr, 0, 0, true},
    };
    for (const auto &c : cases) {
        const char *name = c.path ? c.path : "NULL";
        LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileCheckDir(c.path), c.dir) << name;
        // A path that is merely absent is a plain no and must leave the code at 0; only a refused
        // argument sets one.
        EXPECT_EQ(QLIBCErrGet(), c.refused ? QLIBC_E_PARAM : 0) << name;
        EXPECT_EQ(log.Has("file_check_dir\\.cpp:[0-9]+ Parameters error\\. \\[0x0D00 "
                          "file_check_dir\\.cpp:[0-9]+\\]"),
                  c.refused)
            << name;
        // Called after the code and the log have been checked, so whatever it does to either
        // cannot disturb the checks on CheckDir.
        EXPECT_EQ(QLIBCFileIsRegular(c.path), c.regular) << name;
    }
}

TEST(FileTests, TouchCreatesOnlyWhatIsMissing) {
    WriteFile("/tmp/old", "content");
    // Moves the times back to 2001, so that a touch which updated them would be seen at once.
    SetTimes("/tmp/old", 1000000000, 1000000000);
    EXPECT_EQ(QLIBCFileTouch("/tmp/old"), 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/old", &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000) << "an existing file keeps its times";
    EXPECT_EQ(testsupport::ReadFile("/tmp/old"), "content");

    EXPECT_EQ(QLIBCFileTouch("/tmp/new"), 0);
    ASSERT_EQ(stat("/tmp/new", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);

    LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileTouch("/tmp"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0) << "no code for a file that cannot be made";
    EXPECT_TRUE(log.Has("file_touch\\.cpp:[0-9]+ file exist: /tmp, errno=Is a directory"));
    EXPECT_EQ(QLIBCFileTouch("/tmp/no/such/dir/f"), -1);
    EXPECT_EQ(QLIBCFileTouch(nullptr), -1);
    // This code comes from the NULL path: the failed touch of /tmp was shown to leave the code at
    // 0.
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_TRUE(log.Has("file_touch\\.cpp:[0-9]+ Bad parameters"));
}

TEST(FileTests, PlainWrappersAndTemporaryFile) {
    WriteFile("/tmp/a", "a");
    EXPECT_EQ(QLIBCFileRename("/tmp/a", "/tmp/b"), 0);
    EXPECT_FALSE(testsupport::Exists("/tmp/a"));
    // The source went away with the first rename. The wrapper must hand on errno as the system
    // call left it.
    EXPECT_EQ(QLIBCFileRename("/tmp/a", "/tmp/c"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(QLIBCFileUnlink("/tmp/b"), 0);
    EXPECT_EQ(QLIBCFileUnlink("/tmp/b"), -1);
    testsupport::MakeDirs("/tmp/d");
    // Unlink refuses a directory, so the folder is still there for the remove call that follows.
    EXPECT_EQ(QLIBCFileUnlink("/tmp/d"), -1);
    EXPECT_EQ(QLIBCFileRemove("/tmp/d"), 0) << "remove takes an empty directory too";
    EXPECT_EQ(QLIBCFileRemove(nullptr), -1);

    // Must be a writable array and not a literal, because the call replaces the X characters in
    // place with the name it chose.
    char name[] = "/tmp/work.XXXXXX";
    FILE *fp = QLIBCFileTempfileOpen(name);
    ASSERT_NE(fp, nullptr);
    EXPECT_STRNE(name, "/tmp/work.XXXXXX");
    // The descriptor must not leak into programs started later, so close-on-exec has to be set.
    EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0);
    fputs("data", fp);
    // Closing flushes the buffered text; until then the file could still read as empty.
    fclose(fp);
    EXPECT_EQ(testsupport::ReadFile(name), "data");
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QLIBCErrSet(0);
    char bad[] = "/tmp/work.no-placeholder";
    // A template without the X characters is reported as a failure to open, like the missing
    // directory below; only a NULL template counts as a bad parameter.
    EXPECT_EQ(QLIBCFileTempfileOpen(bad), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    char noDir[] = "/tmp/missing/dir.XXXXXX";
    EXPECT_EQ(QLIBCFileTempfileOpen(noDir), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_EQ(QLIBCFileTempfileOpen(nullptr), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);

    // A link an account planted on the way in /tmp is never followed.
    testsupport::MakeDirs("/tmp/outside");
    ASSERT_EQ(testsupport::AsAccount([] { return symlink("/tmp/outside", "/tmp/planted"); }), 0);
    char planted[] = "/tmp/planted/work.XXXXXX";
    // The link sits in the middle of the path, where O_NOFOLLOW does not help since it covers the
    // last part only. The empty folder checked afterwards shows that no file was made behind the
    // link before the call failed.
    EXPECT_EQ(QLIBCFileTempfileOpen(planted), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_TRUE(testsupport::DirNames("/tmp/outside").empty());
}

namespace {

using List = qlibc::SzListPtr;

}  // namespace

TEST(FileEnumDir, KindsPatternsAndErrors) {
    WriteFile("/tmp/e/a.conf", "");
    WriteFile("/tmp/e/b.txt", "");
    testsupport::MakeDirs("/tmp/e/sub");
    testsupport::MakeDirs("/tmp/e/sub2.conf");
    ASSERT_EQ(symlink("/tmp/e/b.txt", "/tmp/e/lnk.conf"), 0);
    ASSERT_EQ(symlink("/tmp/e/gone", "/tmp/e/dangling.conf"), 0);
    ASSERT_EQ(mkfifo("/tmp/e/fifo.conf", 0600), 0);
    // 0x80 selects files, 0x40 directories, and 0 both. A link to a regular file is listed as a
    // file, while the dangling link and the fifo appear under no flags at all. For example, 0xC4
    // is 0x80, 0x40 and 0x04 together, and with .conf it yields two files and one directory.
    struct Case {
        const char *pattern;
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, 0x80, {"a.conf", "b.txt", "lnk.conf"}},
        {nullptr, 0x40, {"sub", "sub2.conf"}},
        {nullptr, 0, {"a.conf", "b.txt", "lnk.conf", "sub", "sub2.conf"}},
        {".conf", 0x84, {"a.conf", "lnk.conf"}},
        {".conf", 0xC4, {"a.conf", "lnk.conf", "sub2.conf"}},
        {"s", 0x42, {"sub", "sub2.conf"}},
    };
    for (const auto &c : cases) {
        List list(QLIBCSzListAlloc(512));
        // The call takes the address of the list pointer and may replace the list, so the owner
        // lets go first and takes back whatever p holds afterwards.
        QLIBSZLIST *p = list.release();
        ASSERT_EQ(QLIBCSzListPush(&p, "held before"), 0);
        int n = QLIBCFileEnumDir("/tmp/e", c.pattern, &p, c.flags);
        list.reset(p);
        // The result counts the whole list and not just what was added: three files found give 4,
        // because one item was there before.
        EXPECT_EQ(n, static_cast<int>(c.names.size()) + 1) << "flags " << c.flags;
        auto got = Items(p);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], "held before");
        // The earlier item is checked in first place and removed before sorting. The names are
        // sorted because a directory is read in no fixed order.
        got.erase(got.begin());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.names) << "flags " << c.flags;
    }

    List list(QLIBCSzListAlloc(512));
    QLIBSZLIST *p = list.get();
    QLIBSZLIST *none = nullptr;
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileEnumDir("/tmp/absent", nullptr, &p, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    {
        // A listing that ends with a read error is no list of the folder.
        const testsupport::FailingListing failing("/tmp/e");
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileEnumDir("/tmp/e", nullptr, &p, 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
        // Confirms that the planned read error really happened, so the -1 above was not caused by
        // something else.
        EXPECT_EQ(testsupport::FailingListing::Failed(), 1);
    }
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one list.
    for (auto call : {+[](QLIBSZLIST **pp) { return QLIBCFileEnumDir(nullptr, nullptr, pp, 0); },
                      +[](QLIBSZLIST **) { return QLIBCFileEnumDir("/tmp", nullptr, nullptr, 0); },
                      +[](QLIBSZLIST **pp) { return QLIBCFileEnumDir("/tmp", nullptr, pp, -1); }}) {
        QLIBCErrSet(0);
        EXPECT_EQ(call(&p), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    }
    // A valid address that holds a null list is refused just like a null address.
    EXPECT_EQ(QLIBCFileEnumDir("/tmp", nullptr, &none, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(FileReadLines, PiecesOfLongLinesAndErrors) {
    // The NUL line in the file below is built with an explicit length of 6, because a string made
    // from the bare literal would stop at the NUL byte.
    std::string longLine(3000, 'x');
    // An item ends at a NUL byte; the rest of its piece is not kept.
    WriteFile("/tmp/lines", "one\n" + longLine + "\n" + std::string("ab\0cd\n", 6) + "\nlast");
    List list(QLIBCSzListAlloc(512));
    QLIBSZLIST *p = list.release();
    ASSERT_EQ(QLIBCFileReadLines("/tmp/lines", &p), 0);
    list.reset(p);
    // An item holds at most 1023 characters. The long line has 3001 bytes with its newline: two
    // full pieces take 2046, and 955 remain, which are 954 letters and the newline. Newlines are
    // kept, so the empty line becomes an item of its own, and the last line has none to keep.
    std::vector<std::string> want = {"one\n",
                                     std::string(1023, 'x'),
                                     std::string(1023, 'x'),
                                     std::string(954, 'x') + "\n",
                                     "ab",
                                     "\n",
                                     "last"};
    EXPECT_EQ(Items(p), want);

    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileReadLines("/tmp/absent", &p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    QLIBCErrSet(0);
    // This is why the code is QLIBC_E_READ here and QLIBC_E_OPEN for the absent file: the failure
    // comes one step later.
    EXPECT_EQ(QLIBCFileReadLines("/tmp", &p), -1) << "a directory opens but does not read";
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    QLIBSZLIST *none = nullptr;
    // Tries the address of a null list and then a null address. The cast gives both elements the
    // same type, which the list needs.
    for (auto *pp : {&none, static_cast<QLIBSZLIST **>(nullptr)}) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileReadLines("/tmp/lines", pp), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    }
    EXPECT_EQ(QLIBCFileReadLines(nullptr, &p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}
