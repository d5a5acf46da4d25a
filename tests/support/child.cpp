/*
 * Runs a program with its output sent to two temporary files, which are read once it has ended.
 * Unlike pipes, they cannot fill up and block the child.
 */
#include "support/child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/files.h"

namespace testsupport {

ChildResult RunChild(const std::vector<std::string> &argv, const std::string &cwd) {
    char outName[] = "/tmp/child-out.XXXXXX";
    char errName[] = "/tmp/child-err.XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // The shell's codes: 126 when the folder cannot be entered, 127 when the program does not
        // start. _exit skips the test's own exit handlers and buffered output.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(outFd);
    close(errFd);
    ChildResult r;
    // A child ended by signal 9 gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(outName);
    r.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return r;
}

}  // namespace testsupport
