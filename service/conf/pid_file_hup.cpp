#include "service/conf/pid_file_hup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/cxx/owners.h"

namespace drav::conf {

int HupPidFile(const char *szPath) {
    return SignalPidFile(szPath, SIGHUP);
}

int SignalPidFile(const char *szPath, int sig) {
    // Only a decimal pid above 1 is ever signalled: never a group, never init.
    qlibc::Fd fd(open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Ok()) {
        struct stat st;
        return lstat(szPath, &st) != 0 && errno == ENOENT ? 1 : -1;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return 1;
    char buf[32];
    ssize_t n = read(fd.Get(), buf, sizeof(buf) - 1);
    if (n <= 0) return -1;
    buf[n] = '\0';
    char *end = nullptr;
    errno = 0;
    long pid = strtol(buf, &end, 10);
    if (end == buf || buf[0] < '0' || buf[0] > '9' || errno != 0) return -1;
    while (*end == '\n' || *end == ' ' || *end == '\t' || *end == '\r') ++end;
    if (*end != '\0' || pid <= 1 || pid > INT_MAX) return -1;
    return kill(static_cast<pid_t>(pid), sig) == 0 ? 0 : -1;
}

}  // namespace drav::conf
