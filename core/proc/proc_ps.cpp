#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/child.h"

namespace {

// The listing line of a grep that looks for the name itself.
bool IsGrepFor(const char *line, const char *szName) {
    std::string bare = std::string("grep ") + szName;
    std::string quoted = std::string("grep '") + szName + "'";
    return strstr(line, bare.c_str()) != nullptr || strstr(line, quoted.c_str()) != nullptr;
}

}  // namespace

int QLIBCPs(const char *szName, int *pPids, int room) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(0 <= room, "0 <= room") ||
        !QLIBC_CHECK_ARG(0 == room || nullptr != pPids, "0 == room || NULL != pPids"))
        return -1;
    // The listing file gets a name nobody can guess or put in its way.
    char szList[128];
    snprintf(szList, sizeof(szList), "/tmp/tempQLIBCPs%u.XXXXXX", static_cast<unsigned>(getpid()));
    int fd = mkostemp(szList, O_CLOEXEC);
    if (fd < 0) return QLIBC_FAIL(QLIBC_E_READ);
    (void)unlink(szList);  // the open descriptor is all that is needed
    {
        char *argv[] = {const_cast<char *>("/bin/ps"), const_cast<char *>("-I"),
                        const_cast<char *>("-www"), nullptr};
        qlibc::proc::ChildPlan plan;
        plan.outFd = fd;
        plan.errToOut = true;
        int status = 0;
        (void)qlibc::proc::Run(argv[0], argv, plan, &status);
    }
    FILE *fp = (lseek(fd, 0, SEEK_SET) == 0) ? fdopen(fd, "re") : nullptr;
    if (fp == nullptr) {
        (void)close(fd);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    int count = 0;
    char line[1024];
    while (fgets(line, sizeof(line), fp) != nullptr) {
        if (strstr(line, szName) == nullptr || IsGrepFor(line, szName)) continue;
        // A line that does not begin with a pid (the heading, the rest of a
        // long line) is no process.
        char *end = nullptr;
        long pid = strtol(line, &end, 10);
        if (end == line || pid <= 0) continue;
        if (count < room) pPids[count] = static_cast<int>(pid);
        ++count;
    }
    (void)fclose(fp);
    return count;
}
