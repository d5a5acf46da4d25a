#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/child.h"
#include "core/cxx/owners.h"

int QLIBCProcIsRunning(const char *szName) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName")) return 0;
    int fds[2];
    if (!qlibc::proc::MakePipe(fds, 0)) return 0;
    qlibc::Fd readEnd(fds[0]);
    qlibc::Fd writeEnd(fds[1]);
    char *argv[] = {const_cast<char *>("/bin/ps"), const_cast<char *>("-I"), nullptr};
    qlibc::proc::Child ps;
    qlibc::proc::ChildPlan plan;
    plan.outFd = writeEnd.Get();
    bool started = ps.Spawn(argv[0], argv, plan);
    writeEnd.Reset();  // the listing ends when the child's copy closes
    int found = 0;
    if (const qlibc::FilePtr fp(fdopen(readEnd.Get(), "re")); fp != nullptr) {
        (void)readEnd.Release();  // closed with the stream
        char line[1024];
        while (found == 0 && fgets(line, sizeof(line), fp.get()) != nullptr)
            if (strstr(line, szName) != nullptr && strstr(line, "grep") == nullptr) found = 1;
    }
    // Closing the read end first lets a listing still being written end.
    readEnd.Reset();
    if (started) {
        int status = 0;
        (void)qlibc::proc::WaitFor(ps.Pid(), &status);
    }
    return found;
}
