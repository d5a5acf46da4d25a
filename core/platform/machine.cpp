#include "core/platform/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "core/cxx/text.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

// Waits on fd (or nothing) for ms milliseconds in all, across interruptions.
int PollFor(int fd, long ms) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        long left = ms - spent;
        if (left < 0) left = 0;
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, fd >= 0 ? 1 : 0, static_cast<int>(left));
        if (n > 0) return 1;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

int RealMakeNode(const char *szPath, mode_t mode, dev_t dev) {
    return mknod(szPath, mode, dev);
}
int RealOpenNode(const char *szPath, int flags) {
    return open(szPath, flags | O_CLOEXEC);
}
ssize_t RealWriteByte(int fd, off_t offset, unsigned char byte) {
    return pwrite(fd, &byte, 1, offset);
}
int RealUname(struct utsname *pName) {
    return uname(pName);
}
int RealWait(int fd, unsigned seconds) {
    return PollFor(fd, static_cast<long>(seconds) * 1000);
}

time_t RealNow() {
    return time(nullptr);
}
long long RealLimitMs(unsigned long seconds) {
    return static_cast<long long>(seconds) * 1000;
}

int RealSetZoneMinutesWest(int minutesWest) {
    struct timezone tz = {minutesWest, 0};
    return settimeofday(nullptr, &tz);
}

std::string FixturePath(const char *szName) {
    return std::string(kMachineFixtureDir) + (szName[0] == '/' ? "" : "/") + szName;
}

// One line per call, for the test to read.
void Record(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Record(const char *fmt, ...) {
    const qlibc::FilePtr f(fopen(FixturePath("calls").c_str(), "ae"));
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f.get(), fmt, ap);
    va_end(ap);
    fputc('\n', f.get());
}

// A node of the fixture is a plain file at the same path under the fixture's directory.
int FixtureMakeNode(const char *szPath, mode_t mode, dev_t dev) {
    Record("mknod %s %c %u:%u %04o", szPath, S_ISBLK(mode) ? 'b' : 'c', major(dev), minor(dev),
           static_cast<unsigned>(mode & 07777));
    std::string p = FixturePath(szPath);
    const qlibc::Fd fd(open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Ok()) return -1;
    return fchmod(fd.Get(), mode & 07777);
}

int FixtureOpenNode(const char *szPath, int flags) {
    Record("open %s", szPath);
    return open(FixturePath(szPath).c_str(), flags | O_CLOEXEC);
}

// The node file keeps the last byte written to each port. A byte written to a
// CMOS data port (0x71 lower bank, 0x73 upper bank) lands in the file "cmos"
// (256 bytes, the upper bank from 128) at the index last written to the index
// port before it, as the chip would store it.
ssize_t FixtureWriteByte(int fd, off_t offset, unsigned char byte) {
    Record("outb 0x%02lx 0x%02x", static_cast<long>(offset), byte);
    if (!qlibc::PwriteAll(fd, &byte, 1, offset)) return -1;
    if (offset != 0x71 && offset != 0x73) return 1;
    unsigned char index = 0;
    if (!qlibc::PreadExactly(fd, &index, 1, offset - 1)) index = 0;
    const qlibc::Fd cmos(open(FixturePath("cmos").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!cmos.Ok()) return -1;
    off_t at = (offset == 0x73 ? 128 : 0) + (index & 0x7f);
    return qlibc::PwriteAll(cmos.Get(), &byte, 1, at) ? 1 : -1;
}

// "uname" in the fixture: the machine name on the first line, the release on
// the second; without it the real kernel answers.
int FixtureUname(struct utsname *pName) {
    if (uname(pName) != 0) return -1;
    static_assert(sizeof(pName->machine) == sizeof(pName->release));
    char *const fields[] = {pName->machine, pName->release};
    size_t at = 0;
    (void)qlibc::file::ReadLines(FixturePath("uname").c_str(), [&](std::string_view line) {
        line = qlibc::WithoutNewline(line);
        const size_t n = std::min(line.size(), sizeof(pName->release) - 1);
        memcpy(fields[at], line.data(), n);
        fields[at][n] = '\0';
        return ++at < std::size(fields) ? qlibc::file::Visit::kNext : qlibc::file::Visit::kStop;
    });
    return 0;
}

// How many milliseconds stand for one second: "ms-per-second", 10 when absent.
long MsPerSecond() {
    long long scale = 10;
    if (!qlibc::FirstNumber(FixturePath("ms-per-second").c_str(), &scale) || scale < 0) scale = 10;
    return static_cast<long>(scale);
}

// Waits are recorded and shortened.
int FixtureWait(int fd, unsigned seconds) {
    Record("wait %u", seconds);
    return PollFor(fd, MsPerSecond() * static_cast<long>(seconds));
}

// "now" holds the time of day in seconds; without it the clock answers.
time_t FixtureNow() {
    long long t = 0;
    return qlibc::FirstNumber(FixturePath("now").c_str(), &t) ? static_cast<time_t>(t)
                                                              : time(nullptr);
}

// Limits on children are shortened as the waits are.
long long FixtureLimitMs(unsigned long seconds) {
    Record("limit %lu", seconds);
    return static_cast<long long>(MsPerSecond()) * static_cast<long long>(seconds);
}

// The kernel's zone is recorded, and kept in "minutes-west" for the test to read.
int FixtureSetZoneMinutesWest(int minutesWest) {
    Record("settimezone %d", minutesWest);
    FILE *f = fopen(FixturePath("minutes-west").c_str(), "we");
    if (f == nullptr) return -1;
    fprintf(f, "%d\n", minutesWest);
    return fclose(f) == 0 ? 0 : -1;
}

const MachineOps kReal = {RealMakeNode, RealOpenNode, RealWriteByte, RealUname,
                          RealWait,     RealNow,      RealLimitMs,   RealSetZoneMinutesWest};
const MachineOps kFixture = {
    FixtureMakeNode, FixtureOpenNode, FixtureWriteByte, FixtureUname,
    FixtureWait,     FixtureNow,      FixtureLimitMs,   FixtureSetZoneMinutesWest};
constinit Seam<MachineOps> g_seam(kReal, &kFixture);

}  // namespace

const MachineOps &Machine() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
