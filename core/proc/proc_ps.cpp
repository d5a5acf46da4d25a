#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/child.h"
#include "core/cxx/owners.h"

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
    qlibc::Fd fd(mkostemp(szList, O_CLOEXEC));
    if (!fd.Ok()) return QLIBC_FAIL(QLIBC_E_READ);
    (void)unlink(szList);  // the open descriptor is all that is needed
    {
        char *argv[] = {const_cast<char *>("/bin/ps"), const_cast<char *>("-I"),
                        const_cast<char *>("-www"), nullptr};
        qlibc::proc::ChildPlan plan;
        plan.outFd = fd.Get();
        plan.errToOut = true;
        int status = 0;
        (void)qlibc::proc::Run(argv[0], argv, plan, &status);
    }
    const qlibc::FilePtr fp(lseek(fd.Get(), 0, SEEK_SET) == 0 ? fdopen(fd.Get(), "re") : nullptr);
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_READ);
    (void)fd.Release();  // closed with the stream
    int count = 0;
    char line[1024];
    while (fgets(line, sizeof(line), fp.get()) != nullptr) {
        if (strstr(line, szName) == nullptr || IsGrepFor(line, szName)) continue;
        // A line that does not begin with a pid (the heading, the rest of a
        // long line) is no process.
        char *end = nullptr;
        long pid = strtol(line, &end, 10);
        if (end == line || pid <= 0) continue;
        if (count < room) pPids[count] = static_cast<int>(pid);
        ++count;
    }
    return count;
}
