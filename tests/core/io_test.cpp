/*
 * Tests the descriptor helpers of qlibc over pipes, a socket pair and files in /tmp. In the larger
 * transfers a peer thread feeds or drains the far end in small pieces while the test's own thread
 * runs the helper under a 100 us alarm, so short counts and EINTR come up during the call. The
 * received bytes are then compared with a generated pattern. Each test closes a write end before
 * it waits for anything that reads to the end of the pipe. The smaller cases set errno to a known
 * value before a call whose errno they check.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "support/files.h"

namespace {

// Atomic because the signal handler adds to it in the middle of whatever the thread is doing.
// Interrupting sets it back to zero, so a count belongs to the latest scope.
std::atomic<int> g_ioAlarms{0};

void CountIoAlarm(int) {
    ++g_ioAlarms;
}

// SIGALRM every 100 us, without SA_RESTART, so that a blocked read or write of
// this thread returns EINTR (or a short count) again and again; the peer thread
// blocks the signal. Stopped and the old handler put back at the end.
class Interrupting {
  public:
    // The handler goes in before the timer starts: the default action of SIGALRM ends the process,
    // so an alarm that came first would kill the test run.
    Interrupting() {
        g_ioAlarms = 0;
        struct sigaction sa = {};
        sa.sa_handler = CountIoAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGALRM, &sa, &old_);
        // The first pair is the repeat interval and the second the delay to the first alarm, both
        // 0 s and 100 us. A zero interval would give a single alarm.
        struct itimerval every = {{0, 100}, {0, 100}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    // The reverse order of the constructor: the timer stops first, so that no later alarm meets
    // the restored handler, which may be the default one.
    ~Interrupting() {
        struct itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }

  private:
    struct sigaction old_;
};

// The timer's signal is sent to the process, and the kernel may hand it to any thread that does
// not block it. Blocking it in the peer leaves the thread under test to be interrupted.
void BlockAlarm() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A pipe whose buffer holds one page, so that a large write is taken in pieces.
struct SmallPipe {
    qlibc::Fd r, w;
    SmallPipe() {
        int fds[2];
        // EXPECT and not ASSERT, since ASSERT returns from the function and gtest does not allow
        // that in a constructor.
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        r.Reset(fds[0]);
        w.Reset(fds[1]);
        (void)fcntl(w.Get(), F_SETPIPE_SZ, 4096);
    }
};

// The letters step by 7, and by one more after each 251 bytes, so the pattern does not simply
// repeat every 26 bytes and a lost or doubled block shows. Byte 0 is 'a', byte 1 is 'h', and byte
// 251 gives (1757 + 1) % 26 = 16, 'q'.
std::string IoPattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Writes data to fd in pieces of odd sizes, so that its reader gets short
// reads; the signals of Interrupting are blocked in this thread.
void WriteInOddPieces(int fd, const std::string &data) {
    BlockAlarm();
    for (size_t off = 0; off < data.size();) {
        // The size follows from the offset: 1 byte at 0, 2 at 1, 4 at 3, and so on to 64 at 63,
        // then 31 at 127 because 127 % 97 is 30. The minimum keeps the last piece inside data.
        size_t piece = std::min<size_t>(data.size() - off, 1 + off % 97);
        ssize_t n = write(fd, data.data() + off, piece);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
}

}  // namespace

TEST(WriteAll, AWholeBufferThroughShortWritesAndSignals) {
    // 4 MiB through a pipe of one page needs about a thousand refills, which gives the alarm time
    // to strike during the write.
    const std::string data = IoPattern(4 << 20);
    SmallPipe p;
    std::string got;
    std::thread reader([&] {
        BlockAlarm();
        char buf[64];  // small reads: the writer is taken in many short pieces
        // Ends when read gives 0, which a pipe does only once its write end is closed.
        for (ssize_t n; (n = read(p.r.Get(), buf, sizeof(buf))) > 0;)
            got.append(buf, static_cast<size_t>(n));
    });
    bool ok;
    int alarms;
    {
        Interrupting signals;
        ok = qlibc::WriteAll(p.w.Get(), data.data(), data.size());
        alarms = g_ioAlarms;
    }
    // Closed before the join: with the write end open the reader would wait for more bytes and the
    // join would never return.
    p.w.Reset();
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(alarms, 0) << "no signal came during the write";
    EXPECT_EQ(got.size(), data.size());
    // A plain comparison, so that a mismatch does not print megabytes of pattern.
    EXPECT_TRUE(got == data);
}

TEST(WriteAll, AFailedWriteTellsItsErrno) {
    SmallPipe p;
    // Nobody reads this pipe. A blocking write would hang once the page is full; with O_NONBLOCK
    // it fails with EAGAIN instead.
    ASSERT_EQ(fcntl(p.w.Get(), F_SETFL, O_NONBLOCK), 0);
    const std::string data = IoPattern(1 << 16);  // more than the pipe holds
    errno = 0;
    EXPECT_FALSE(qlibc::WriteAll(p.w.Get(), data.data(), data.size()));
    EXPECT_EQ(errno, EAGAIN);
    errno = 0;
    EXPECT_FALSE(qlibc::WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
    // With a count of 0 even the descriptor -1 is no failure.
    EXPECT_TRUE(qlibc::WriteAll(-1, "", 0));  // nothing to write asks nothing
}

TEST(SendAll, AWholeBufferToASocketAndNoSignalWhenThePeerIsGone) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    qlibc::Fd a(sv[0]), b(sv[1]);
    // A small send buffer makes the megabyte go out in many sends, with waits between them that a
    // signal can interrupt.
    const int small = 4096;
    (void)setsockopt(a.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    const std::string data = IoPattern(1 << 20);
    std::string got;
    std::thread reader([&] {
        BlockAlarm();
        char buf[64];
        // Stops by count, because the sending socket stays open for the second half of the test
        // and so no end of stream comes.
        while (got.size() < data.size()) {
            ssize_t n = read(b.Get(), buf, sizeof(buf));
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    });
    bool ok;
    {
        Interrupting signals;
        ok = qlibc::SendAll(a.Get(), data.data(), data.size(), MSG_NOSIGNAL);
    }
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(got == data);
    // The reader gone: EPIPE, and MSG_NOSIGNAL keeps SIGPIPE from ending the test.
    b.Reset();
    errno = 0;
    EXPECT_FALSE(qlibc::SendAll(a.Get(), "gone", 4, MSG_NOSIGNAL));
    EXPECT_EQ(errno, EPIPE);
}

TEST(ReadExactly, EveryByteThroughShortReadsAndSignals) {
    const std::string data = IoPattern(1 << 20);
    SmallPipe p;
    // The write end stays open after the last byte, so ReadExactly has to return on the count and
    // not wait for the end.
    std::thread writer([&] { WriteInOddPieces(p.w.Get(), data); });
    std::string got(data.size(), '\0');
    bool ok;
    int alarms;
    {
        Interrupting signals;
        ok = qlibc::ReadExactly(p.r.Get(), got.data(), got.size());
        alarms = g_ioAlarms;
    }
    writer.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(alarms, 0) << "no signal came during the read";
    EXPECT_TRUE(got == data);
}

TEST(ReadExactly, TheEndBeforeTheCountIsAFailureWithErrnoZero) {
    struct Case {
        const char *what;
        std::string written;
        size_t want;
        bool exactly;  // ReadExactly's result
        ssize_t upTo;  // ReadUpTo's count
    };
    // With 10 bytes written and 16 wanted, ReadExactly fails while ReadUpTo answers 10. With
    // nothing wanted, both succeed at once.
    const Case cases[] = {
        {"exactly what is there", "0123456789", 10, true, 10},
        {"less than is there", "0123456789", 4, true, 4},
        {"more than is there", "0123456789", 16, false, 10},
        {"an empty file", "", 8, false, 0},
        {"nothing asked", "", 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each function gets a pipe of its own, since reading takes the bytes out.
        for (bool exactly : {true, false}) {
            SmallPipe p;
            ASSERT_TRUE(qlibc::WriteAll(p.w.Get(), c.written.data(), c.written.size()));
            // At most 10 bytes were written, so they fit without a reader. Closing now turns a
            // request for more into an end of file instead of an endless wait.
            p.w.Reset();
            std::string got(c.want, '#');
            // A value other than 0, so that a 0 afterwards was set by the call. That 0 is how a
            // caller tells an early end from a read error.
            errno = EINVAL;
            if (exactly) {
                EXPECT_EQ(qlibc::ReadExactly(p.r.Get(), got.data(), got.size()), c.exactly);
                if (!c.exactly) {
                    EXPECT_EQ(errno, 0);
                }
            } else {
                EXPECT_EQ(qlibc::ReadUpTo(p.r.Get(), got.data(), got.size()), c.upTo);
            }
            // Only the part both written and asked for can be compared: 10 bytes for a want of 16,
            // 4 for a want of 4.
            const size_t kept = std::min(c.written.size(), c.want);
            EXPECT_EQ(got.substr(0, kept), c.written.substr(0, kept));
        }
    }
    char b;
    errno = 0;
    EXPECT_FALSE(qlibc::ReadExactly(-1, &b, 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(qlibc::ReadUpTo(-1, &b, 1), -1);
}

TEST(PositionalIo, AtAnOffsetWithoutMovingThePosition) {
    const char *const kPath = "/tmp/io_positional";
    qlibc::Fd fd(open(kPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.Ok());
    // This leaves the file position at 10, the value the lseek below expects to find unchanged.
    ASSERT_TRUE(qlibc::WriteAll(fd.Get(), "0123456789", 10));
    struct Case {
        const char *what;
        off_t at;
        size_t want;
        bool whole;        // PreadExactly's result
        std::string read;  // what lands in the buffer
    };
    // Reading 4 bytes at offset 8 of 10 gives "89" and a failure: the bytes before the end still
    // land in the buffer.
    const Case cases[] = {
        {"from the start", 0, 4, true, "0123"}, {"inside", 3, 5, true, "34567"},
        {"up to the end", 6, 4, true, "6789"},  {"across the end", 8, 4, false, "89"},
        {"at the end", 10, 1, false, ""},       {"past the end", 20, 1, false, ""},
        {"nothing asked", 4, 0, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string got(c.want, '#');
        errno = EINVAL;
        EXPECT_EQ(qlibc::PreadExactly(fd.Get(), got.data(), got.size(), c.at), c.whole);
        if (!c.whole) {
            EXPECT_EQ(errno, 0);
        }
        EXPECT_EQ(got.substr(0, c.read.size()), c.read);
    }
    // Writes inside, over the end and past it (a hole of zeros before).
    EXPECT_TRUE(qlibc::PwriteAll(fd.Get(), "ab", 2, 2));
    // The file goes from "01ab456789" to "01ab45678XYZ", 12 bytes long. The next write, at 14,
    // leaves bytes 12 and 13 as zeros and makes the size 15.
    EXPECT_TRUE(qlibc::PwriteAll(fd.Get(), "XYZ", 3, 9));
    EXPECT_TRUE(qlibc::PwriteAll(fd.Get(), "!", 1, 14));
    EXPECT_EQ(lseek(fd.Get(), 0, SEEK_CUR), 10) << "the position moved";
    std::string all(15, '#');
    EXPECT_TRUE(qlibc::PreadExactly(fd.Get(), all.data(), all.size(), 0));
    // The length is given because the text holds NUL bytes, at which a plain C string would end.
    EXPECT_EQ(all, std::string("01ab45678XYZ\0\0!", 15));

    // A pipe has no offsets; a closed descriptor is none.
    SmallPipe p;
    char b = 'x';
    errno = 0;
    EXPECT_FALSE(qlibc::PwriteAll(p.w.Get(), &b, 1, 0));
    EXPECT_EQ(errno, ESPIPE);
    errno = 0;
    EXPECT_FALSE(qlibc::PreadExactly(p.r.Get(), &b, 1, 0));
    EXPECT_EQ(errno, ESPIPE);
    errno = 0;
    EXPECT_FALSE(qlibc::PreadExactly(-1, &b, 1, 0));
    EXPECT_EQ(errno, EBADF);
}

TEST(CopyFd, EveryByteThroughAPipeInShortPiecesAndSignals) {
    const std::string data = IoPattern(1 << 20);
    SmallPipe in, out;
    std::thread writer([&] {
        WriteInOddPieces(in.w.Get(), data);
        // CopyFd without a limit runs to the end of its input, so the writer has to close its end
        // or the copy would never finish.
        in.w.Reset();
    });
    std::string got;
    std::thread reader([&] {
        BlockAlarm();
        char buf[64];
        for (ssize_t n; (n = read(out.r.Get(), buf, sizeof(buf))) > 0;)
            got.append(buf, static_cast<size_t>(n));
    });
    qlibc::CopyEnd end;
    int alarms;
    {
        Interrupting signals;
        end = qlibc::CopyFd(in.r.Get(), out.w.Get());
        alarms = g_ioAlarms;
    }
    // The copy leaves its output open; closing it here lets the reader see the end and be joined.
    out.w.Reset();
    writer.join();
    reader.join();
    EXPECT_EQ(end, qlibc::CopyEnd::kDone);
    EXPECT_GT(alarms, 0) << "no signal came during the copy";
    EXPECT_TRUE(got == data);
}

TEST(CopyFd, ALimitChunksAStopAndFailures) {
    const char *const kIn = "/tmp/io_copy_in";
    const char *const kOut = "/tmp/io_copy_out";
    const std::string data = IoPattern(1000);
    struct Case {
        const char *what;
        long long limit;
        size_t chunk;
        long long stopAt;  // onChunk gives false once this much is copied (-1: never)
        qlibc::CopyEnd end;
        size_t copied;
        std::vector<size_t> chunks;
    };
    // A limit cuts the last chunk: 500 bytes in chunks of 400 are copied as 400 and 100. A limit
    // beyond the source, 5000 of 1000, still ends as kDone.
    const Case cases[] = {
        {"all", -1, 400, -1, qlibc::CopyEnd::kDone, 1000, {400, 400, 200}},
        {"a limit", 500, 400, -1, qlibc::CopyEnd::kDone, 500, {400, 100}},
        {"a limit past the end", 5000, 400, -1, qlibc::CopyEnd::kDone, 1000, {400, 400, 200}},
        {"nothing", 0, 400, -1, qlibc::CopyEnd::kDone, 0, {}},
        {"stopped", -1, 300, 600, qlibc::CopyEnd::kStopped, 600, {300, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(kIn, data);
        qlibc::Fd in(open(kIn, O_RDONLY | O_CLOEXEC));
        // O_TRUNC matters between cases: without it the 500 bytes of the second would lie over the
        // 1000 of the first, and the tail would remain.
        qlibc::Fd out(open(kOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        std::vector<size_t> chunks;
        // Gets the size of the chunk and the total so far. In the stopped case the totals are 300
        // and 600; the second is not below stopAt, so the copy ends with both chunks already
        // written.
        auto onChunk = [&](size_t n, long long done) {
            chunks.push_back(n);
            return c.stopAt < 0 || done < c.stopAt;
        };
        qlibc::CopyPlan plan;
        plan.limit = c.limit;
        plan.chunk = c.chunk;
        plan.onChunk = onChunk;
        EXPECT_EQ(qlibc::CopyFd(in.Get(), out.Get(), plan), c.end);
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_EQ(testsupport::ReadFile(kOut), data.substr(0, c.copied));
    }
    // A source that cannot be read, a destination that cannot be written.
    testsupport::WriteFile(kIn, data);
    qlibc::Fd in(open(kIn, O_RDONLY | O_CLOEXEC));
    // A directory can be opened for reading, but read on it fails with EISDIR.
    qlibc::Fd dir(open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    errno = 0;
    EXPECT_EQ(qlibc::CopyFd(dir.Get(), in.Get()), qlibc::CopyEnd::kReadFailed);
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    // The same read-only descriptor serves as both ends: the read succeeds and the write fails
    // with EBADF, which separates the two results.
    EXPECT_EQ(qlibc::CopyFd(in.Get(), in.Get()), qlibc::CopyEnd::kWriteFailed);
    EXPECT_EQ(errno, EBADF);
}

TEST(ReadToEnd, EveryByteThroughShortReadsAndSignals) {
    const std::string data = IoPattern(1 << 20);
    SmallPipe p;
    std::thread writer([&] {
        WriteInOddPieces(p.w.Get(), data);
        p.w.Reset();
    });
    // Text already in the string shows that ReadToEnd appends and does not replace.
    std::string got = "held:";
    bool ok;
    int alarms;
    {
        Interrupting signals;
        ok = qlibc::ReadToEnd(p.r.Get(), &got);
        alarms = g_ioAlarms;
    }
    writer.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(alarms, 0) << "no signal came during the read";
    EXPECT_TRUE(got == "held:" + data);
}

// What is kept is cut at keep bytes, what the string held counted; the rest
// is read all the same, so that a writer of more than a pipe holds ends.
TEST(ReadToEnd, AtMostKeepBytesKeptAndTheRestRead) {
    const std::string data = IoPattern(256 << 10);
    // For "ab" held and a keep of 7, only 5 new bytes are added. A string already longer than
    // keep, 8 bytes against 7, is left whole and not cut down.
    const struct {
        const char *what;
        std::string held;
        size_t keep;
        std::string kept;
    } cases[] = {
        {"all", "", std::string::npos, data},
        {"a few bytes of many", "", 7, data.substr(0, 7)},
        {"counted with what was held", "ab", 7, "ab" + data.substr(0, 5)},
        {"held already in full", "abcdefgh", 7, "abcdefgh"},
        {"nothing", "", 0, ""},
        {"more than comes", "", data.size() + 10, data},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallPipe p;
        // The data is 64 times what the pipe holds, so it has to be written from a second thread
        // while this one reads.
        std::thread writer([&] {
            (void)qlibc::WriteAll(p.w.Get(), data.data(), data.size());
            p.w.Reset();
        });
        std::string got = c.held;
        EXPECT_TRUE(qlibc::ReadToEnd(p.r.Get(), &got, c.keep));
        writer.join();
        EXPECT_TRUE(got == c.kept) << got.size() << " bytes kept";
        char more;
        // The writer is joined and its end closed by now, so this read gives 0 at once if nothing
        // was left behind.
        EXPECT_EQ(read(p.r.Get(), &more, 1), 0) << "the pipe was not read to its end";
    }
    std::string got;
    errno = 0;
    EXPECT_FALSE(qlibc::ReadToEnd(-1, &got));
    EXPECT_EQ(errno, EBADF);
}
