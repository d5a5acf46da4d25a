#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"

namespace {

std::atomic<int> g_ioAlarms{0};

void CountIoAlarm(int) {
    ++g_ioAlarms;
}

// SIGALRM every 100 us, without SA_RESTART, so that a blocked read or write of
// this thread returns EINTR (or a short count) again and again; the peer thread
// blocks the signal. Stopped and the old handler put back at the end.
class Interrupting {
  public:
    Interrupting() {
        g_ioAlarms = 0;
        struct sigaction sa = {};
        sa.sa_handler = CountIoAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGALRM, &sa, &old_);
        struct itimerval every = {{0, 100}, {0, 100}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Interrupting() {
        struct itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }

  private:
    struct sigaction old_;
};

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
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        r.Reset(fds[0]);
        w.Reset(fds[1]);
        (void)fcntl(w.Get(), F_SETPIPE_SZ, 4096);
    }
};

std::string IoPattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

}  // namespace

TEST(WriteAll, AWholeBufferThroughShortWritesAndSignals) {
    const std::string data = IoPattern(4 << 20);
    SmallPipe p;
    std::string got;
    std::thread reader([&] {
        BlockAlarm();
        char buf[64];  // small reads: the writer is taken in many short pieces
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
    p.w.Reset();
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(alarms, 0) << "no signal came during the write";
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST(WriteAll, AFailedWriteTellsItsErrno) {
    SmallPipe p;
    ASSERT_EQ(fcntl(p.w.Get(), F_SETFL, O_NONBLOCK), 0);
    const std::string data = IoPattern(1 << 16);  // more than the pipe holds
    errno = 0;
    EXPECT_FALSE(qlibc::WriteAll(p.w.Get(), data.data(), data.size()));
    EXPECT_EQ(errno, EAGAIN);
    errno = 0;
    EXPECT_FALSE(qlibc::WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(qlibc::WriteAll(-1, "", 0));  // nothing to write asks nothing
}

TEST(SendAll, AWholeBufferToASocketAndNoSignalWhenThePeerIsGone) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    qlibc::Fd a(sv[0]), b(sv[1]);
    const int small = 4096;
    (void)setsockopt(a.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    const std::string data = IoPattern(1 << 20);
    std::string got;
    std::thread reader([&] {
        BlockAlarm();
        char buf[64];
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
    std::thread writer([&] {
        BlockAlarm();
        // Pieces of odd sizes, so that the reader gets short reads.
        for (size_t off = 0; off < data.size();) {
            size_t piece = std::min<size_t>(data.size() - off, 1 + off % 97);
            ssize_t n = write(p.w.Get(), data.data() + off, piece);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
    });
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
    const Case cases[] = {
        {"exactly what is there", "0123456789", 10, true, 10},
        {"less than is there", "0123456789", 4, true, 4},
        {"more than is there", "0123456789", 16, false, 10},
        {"an empty file", "", 8, false, 0},
        {"nothing asked", "", 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool exactly : {true, false}) {
            SmallPipe p;
            ASSERT_TRUE(qlibc::WriteAll(p.w.Get(), c.written.data(), c.written.size()));
            p.w.Reset();
            std::string got(c.want, '#');
            errno = EINVAL;
            if (exactly) {
                EXPECT_EQ(qlibc::ReadExactly(p.r.Get(), got.data(), got.size()), c.exactly);
                if (!c.exactly) {
                    EXPECT_EQ(errno, 0);
                }
            } else {
                EXPECT_EQ(qlibc::ReadUpTo(p.r.Get(), got.data(), got.size()), c.upTo);
            }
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
