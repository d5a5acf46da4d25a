#include "support/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

SignalRecorder::SignalRecorder(const std::string &pidFile, const std::string &note,
                               std::initializer_list<int> signals)
    : note_(note) {
    const std::string ready = note + ".ready";
    (void)unlink(note.c_str());
    (void)unlink(ready.c_str());
    std::string script;
    for (int sig : signals)
        script +=
            "trap 'echo " + std::to_string(sig) + " >> " + note + "' " + std::to_string(sig) + "; ";
    script += ": > " + ready + "; while :; do sleep 0.02; done";
    pid_ = fork();
    if (pid_ == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 500 && !Exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const size_t slash = pidFile.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeDirs(pidFile.substr(0, slash));
    WriteFile(pidFile, std::to_string(pid_) + "\n");
}

SignalRecorder::~SignalRecorder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::vector<int> SignalRecorder::Signals(size_t n) const {
    auto noted = [this] {
        std::vector<int> out;
        if (Exists(note_))
            for (const std::string &line : ReadLines(note_)) out.push_back(std::stoi(line));
        return out;
    };
    for (int i = 0; i < 400 && noted().size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return noted();
}

}  // namespace testsupport
