#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/euid.h"
#include "core/cxx/io.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "share/index/index_internal.h"

namespace {

constexpr int kAttempts = 15;
constexpr size_t kMaxLine = 8207;

// The line of a mode; empty for a mode that has none.
std::string LineOf(int mode, const char *szPath, const char *szSecond) {
    static constexpr const char *kTags[] = {nullptr, "a", "d", "A", "n", nullptr,
                                            nullptr, "D", "O", "o", "R", "N"};
    if (mode < 1 || mode > 11 || kTags[mode] == nullptr) return {};
    std::string line = std::string(kTags[mode]) + ":" + szPath;
    if (mode == 4 || mode == 11) line += std::string(":") + (szSecond != nullptr ? szSecond : "");
    return line + "\n";
}

// 1 written, 0 the attempt failed (wait and try again), -1 the write failed.
int Attempt(const std::string &line) {
    qlibc::Fd fd(open(drav::index::kMediaQueue, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0777));
    if (!fd.Ok()) {
        QLIBC_LOG(LOG_ERR, "%m: failed to open %s", drav::index::kMediaQueue);
        return 0;
    }
    auto held = qlibc::FlockGuard::Within(fd.Get(), LOCK_EX, -1);
    if (!held.Held()) {
        QLIBC_LOG(LOG_ERR, "failed to lock: %m");
        return 0;
    }
    if (!qlibc::WriteAll(fd.Get(), line.data(), line.size())) {
        QLIBC_LOG(LOG_ERR, "%m: failed to write %s", drav::index::kMediaQueue);
        return -1;
    }
    if (held.Unlock() != 0) QLIBC_LOG(LOG_ERR, "failed to unlock: %m");
    return 1;
}

// The daemon is woken; while it does not run, the time-stamp file says so.
// The stamp lies in /tmp: only root's own file there is the stamp, and only
// it is removed; whatever an account left at the name is taken back for
// root's (never followed) when the stamp is made.
void DaemonTell() {
    // Only a pid above 1 is signalled: never init or a group.
    if (qlibc::proc::SignalPidFile(drav::index::kDaemonPid, SIGUSR1) == 0) {
        (void)qlibc::dirs::RemoveRootFile(drav::index::kTimestamp);
        return;
    }
    if (qlibc::dirs::OpenRootFile(drav::index::kTimestamp, O_RDONLY).Ok()) return;
    (void)qlibc::Fd(
        qlibc::dirs::OpenRootFile(drav::index::kTimestamp, O_WRONLY | O_CREAT, {.mode = 0777}));
    QLIBC_LOG(LOG_ERR, "Indexing daemon is not running");
}

}  // namespace

int IndexQueueLineWrite(const char *szPath, const char *szSecondPath, int mode,
                        const char *szPrefix, int flag) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::index::PathsFitALine(szPath, szSecondPath)) return -1;
    if (mode == 10 &&
        (drav::index::QueuedAlready(drav::index::kMediaQueueTmp, std::string("R:") + szPath) ||
         drav::index::QueuedAlready(drav::index::kMediaQueue, std::string("R:") + szPath)))
        return -1;
    std::string line = LineOf(mode, szPath, szSecondPath);
    if (line.empty()) {
        QLIBC_LOG(LOG_ERR, "unsupported mode: %d, path: %s", mode, szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (szPrefix != nullptr) line = std::string(szPrefix) + ":" + (flag ? "1" : "0") + ":" + line;
    // A longer line would be cut into another path: refused instead.
    if (line.size() > kMaxLine) return QLIBC_FAIL(QLIBC_E_PARAM);
    int rc = -1;
    {
        // Root writes the queue; the caller's effective user comes back at the end.
        qlibc::RootEuid root;
        for (int i = 0; i < kAttempts; ++i) {
            const int done = Attempt(line);
            if (done < 0) return QLIBC_FAIL(QLIBC_E_WRITE);
            if (done == 1) {
                rc = 0;
                break;
            }
            (void)qlibc::platform::Machine().wait(-1, 1);
        }
    }
    DaemonTell();
    return rc == 0 ? 0 : QLIBC_FAIL(QLIBC_E_OPEN);
}
