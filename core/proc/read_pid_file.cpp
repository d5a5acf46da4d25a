#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"

namespace qlibc::proc {

namespace {

pid_t Fault(PidFileFault fault, PidFileFault *pFault) {
    if (pFault != nullptr) *pFault = fault;
    return 0;
}

}  // namespace

pid_t ReadPidFile(const char *szPath, PidFileFault *pFault) {
    if (pFault != nullptr) *pFault = PidFileFault::kNone;
    // Non-blocking, so that a pipe planted at the name cannot hold the reader.
    Fd fd(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Ok())
        return Fault(errno == ENOENT ? PidFileFault::kMissing : PidFileFault::kUnopened, pFault);
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return Fault(PidFileFault::kNoPid, pFault);
    if (!S_ISREG(st.st_mode)) return Fault(PidFileFault::kNotRegular, pFault);
    char buf[32];
    ssize_t n = read(fd.Get(), buf, sizeof(buf) - 1);
    if (n <= 0) return Fault(PidFileFault::kNoPid, pFault);
    buf[n] = '\0';
    // Only a decimal pid above 1 is ever named: never a group, never init.
    if (buf[0] < '0' || buf[0] > '9') return Fault(PidFileFault::kNoPid, pFault);
    char *end = nullptr;
    errno = 0;
    long pid = strtol(buf, &end, 10);
    if (errno != 0) return Fault(PidFileFault::kNoPid, pFault);
    while (*end == '\n' || *end == ' ' || *end == '\t' || *end == '\r') ++end;
    if (*end != '\0' || pid <= 1 || pid > INT_MAX) return Fault(PidFileFault::kNoPid, pFault);
    return static_cast<pid_t>(pid);
}

}  // namespace qlibc::proc
