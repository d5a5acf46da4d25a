#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/child.h"

int QLIBCProcIsRunning(const char *szName) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName")) return 0;
    int fds[2];
    if (!qlibc::proc::MakePipe(fds, 0)) return 0;
    char *argv[] = {const_cast<char *>("/bin/ps"), const_cast<char *>("-I"), nullptr};
    qlibc::proc::Child ps;
    qlibc::proc::ChildPlan plan;
    plan.outFd = fds[1];
    bool started = ps.Spawn(argv[0], argv, plan);
    (void)close(fds[1]);
    FILE *fp = fdopen(fds[0], "re");
    if (fp == nullptr) (void)close(fds[0]);
    int found = 0;
    char line[1024];
    while (fp != nullptr && found == 0 && fgets(line, sizeof(line), fp) != nullptr)
        if (strstr(line, szName) != nullptr && strstr(line, "grep") == nullptr) found = 1;
    // Closing the read end first lets a listing still being written end.
    if (fp != nullptr) (void)fclose(fp);
    if (started) {
        int status = 0;
        (void)qlibc::proc::WaitFor(ps.Pid(), &status);
    }
    return found;
}
