#include "support/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/files.h"

namespace testsupport {

void InstallSandboxPs() {
    WriteFile("/bin/ps", std::string("#!/bin/sh\n") + kSandboxPs + "\n", 0755);
}

namespace {
std::string NoteOf(pid_t pid) {
    return "/tmp/fake-hup." + std::to_string(pid);
}
}  // namespace

FakeProcess::FakeProcess(const std::string &name, const std::string &lastArg) {
    pid_ = fork();
    if (pid_ == 0) {
        const char *script =
            "trap 'echo hup >> /tmp/fake-hup.'$$ HUP; echo ready > /tmp/fake-hup.$$.ready; "
            "while :; do sleep 1 & wait $!; done";
        if (lastArg.empty())
            execl("/bin/sh", name.c_str(), "-c", script, nullptr);
        else
            execl("/bin/sh", name.c_str(), "-c", script, lastArg.c_str(), nullptr);
        _exit(127);
    }
    for (int i = 0; i < 300 && !Exists(NoteOf(pid_) + ".ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FakeProcess::~FakeProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

int FakeProcess::Hangups() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Exists(NoteOf(pid_)) ? static_cast<int>(ReadLines(NoteOf(pid_)).size()) : 0;
}

}  // namespace testsupport
