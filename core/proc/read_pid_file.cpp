#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"

namespace qlibc::proc {

namespace {

// "%u\n" takes at most 11 bytes; a longer file is no pid file, and a bound
// keeps a planted large file from being read whole.
constexpr size_t kPidFileMax = 64;

pid_t Fault(PidFileFault fault, PidFileFault *pFault) {
    if (pFault != nullptr) *pFault = fault;
    return 0;
}

// A pid file open as fd, read as ReadPidFile reads one.
pid_t PidIn(int fd, PidFileFault *pFault) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Fault(PidFileFault::kNoPid, pFault);
    if (!S_ISREG(st.st_mode)) return Fault(PidFileFault::kNotRegular, pFault);
    // The whole file up to one byte past the bound, so that a longer one shows.
    char buf[kPidFileMax + 1];
    const ssize_t got = ReadUpTo(fd, buf, sizeof(buf));
    if (got < 0 || static_cast<size_t>(got) > kPidFileMax)
        return Fault(PidFileFault::kNoPid, pFault);
    const size_t len = static_cast<size_t>(got);
    // One decimal number and only blanks or line ends after it; a NUL or any
    // other byte anywhere in the file makes it no pid file.
    const std::string_view text(buf, len);
    unsigned long pid = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid, 10);
    if (ec != std::errc()) return Fault(PidFileFault::kNoPid, pFault);
    if (!TrimEnd(text.substr(static_cast<size_t>(end - text.data())), kBlanks).empty())
        return Fault(PidFileFault::kNoPid, pFault);
    // Only a pid above 1 is ever named: never a group, never init.
    if (pid <= 1 || pid > static_cast<unsigned long>(INT_MAX))
        return Fault(PidFileFault::kNoPid, pFault);
    return static_cast<pid_t>(pid);
}

}  // namespace

pid_t ReadPidFile(const char *szPath, PidFileFault *pFault) {
    if (pFault != nullptr) *pFault = PidFileFault::kNone;
    // Opened here rather than through ReadWhole: non-blocking, so that a pipe
    // planted at the name cannot hold the reader, and each way a file names no
    // daemon has its own fault.
    Fd fd(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Ok())
        return Fault(errno == ENOENT ? PidFileFault::kMissing : PidFileFault::kUnopened, pFault);
    return PidIn(fd.Get(), pFault);
}

pid_t ReadRootPidFile(const char *szPath, PidFileFault *pFault) {
    if (pFault != nullptr) *pFault = PidFileFault::kNone;
    Fd fd(dirs::OpenRootFile(szPath, O_RDONLY | O_NONBLOCK));
    if (!fd.Ok())
        return Fault(errno == ENOENT ? PidFileFault::kMissing : PidFileFault::kUnopened, pFault);
    return PidIn(fd.Get(), pFault);
}

}  // namespace qlibc::proc
