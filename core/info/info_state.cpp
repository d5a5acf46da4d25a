#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "core/info/info_internal.h"
#include "core/proc/proc_internal.h"

namespace qlibc::info {

YesCache g_supportRaid = {false, 0};
YesCache g_supportRaidGroup = {false, 0};
int g_supportSas = -1;

void ResetCaches() {
    g_supportRaid = {false, 0};
    g_supportRaidGroup = {false, 0};
    g_supportSas = -1;
}

namespace {

// Runs the key reader without a shell and reads the first bytes of its answer;
// -1 when it cannot be started.
int RunKeyReader(const char *szKey, char *out, size_t cbOut) {
    int fds[2];
    if (!qlibc::proc::MakePipe(fds, 0)) return -1;
    const char *argv[] = {"/bin/get_key_value", kDefaultsFile, szKey, nullptr};
    qlibc::proc::SigchldGuard guard;
    qlibc::proc::Child child;
    qlibc::proc::ChildPlan plan;
    plan.outFd = fds[1];
    bool spawned = child.Spawn(argv[0], const_cast<char *const *>(argv), plan);
    (void)close(fds[1]);
    if (!spawned) {
        (void)close(fds[0]);
        return -1;
    }
    size_t got = 0;
    while (got < cbOut) {
        ssize_t n = read(fds[0], out + got, cbOut - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    (void)close(fds[0]);
    int status;
    (void)qlibc::proc::WaitFor(child.Pid(), &status);
    return static_cast<int>(got);
}

}  // namespace

int AskDefaultsOnce(YesCache *cache, const char *szKey) {
    if (cache->filled) return cache->value;
    // Filled before asking: a failure reads as "no" for the rest of the process.
    cache->filled = true;
    char answer[8] = {};
    int got = RunKeyReader(szKey, answer, 7);
    if (got < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to popen cmd = '%s %s %s', errno=%m", "/bin/get_key_value",
                  kDefaultsFile, szKey);
        return 0;
    }
    cache->value = strncasecmp(answer, "yes", 3) == 0 ? 1 : 0;
    return cache->value;
}

bool TmpCopyPath(const char *szKey, std::string *path) {
    bool plain = szKey[0] != '\0' && strchr(szKey, '/') == nullptr && strcmp(szKey, ".") != 0 &&
                 strcmp(szKey, "..") != 0;
    *path = std::string("/tmp/") + szKey;
    return QLIBC_CHECK_ARG(plain, "no '/', \".\" or \"..\" in szKey") &&
           QLIBC_CHECK_ARG(path->size() < 64, "sizeof(szPath) > strlen(\"/tmp/\") + strlen(szKey)");
}

}  // namespace qlibc::info
