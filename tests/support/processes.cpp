#include "support/processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/wait.h"

namespace testsupport {

void InstallSandboxPs(const std::string &extra) {
    if (extra.empty())
        (void)unlink("/tmp/ps.extra");
    else
        WriteFile("/tmp/ps.extra", extra);
    WriteFile("/bin/ps", std::string("#!/bin/sh\n") + kSandboxPs + "\n", 0755);
}

std::vector<pid_t> ProcessesWith(const std::vector<std::string> &argv, bool prefix) {
    std::vector<pid_t> pids;
    DIR *d = opendir("/proc");
    while (d != nullptr) {
        const struct dirent *e = readdir(d);
        if (e == nullptr) break;
        const pid_t pid = atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string cmdline = ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
        std::vector<std::string> words;
        for (size_t at = 0; at < cmdline.size();) {
            const size_t end = cmdline.find('\0', at);
            words.push_back(cmdline.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (prefix
                ? words.size() >= argv.size() && std::equal(argv.begin(), argv.end(), words.begin())
                : words == argv)
            pids.push_back(pid);
    }
    if (d != nullptr) closedir(d);
    return pids;
}

namespace {

std::string NoteOf(pid_t pid) {
    return "/tmp/fake-hup." + std::to_string(pid);
}

// A signal that the stand-ins below note in a file of their own. A shell runs
// the traps of the signals it has received in the order of their numbers, so
// once this one (above every signal they note) is noted, every signal sent to
// them before it is noted too.
constexpr int kProbe = 40;

// The trap that notes it; the note's path as a word inside single quotes.
std::string ProbeTrap(const std::string &probeNote) {
    return "trap 'echo >> " + probeNote + "' " + std::to_string(kProbe) + "; ";
}

size_t LinesOf(const std::string &path) {
    return Exists(path) ? ReadLines(path).size() : 0;
}

// Until the stand-in has run the traps of every signal sent to it so far. Twice:
// a signal that came while a trap ran may wait for the next round.
void Settle(pid_t pid, const std::string &probeNote) {
    for (int round = 0; round < 2; ++round) {
        const size_t before = LinesOf(probeNote);
        if (kill(pid, kProbe) != 0) return;
        EXPECT_TRUE(WaitUntil([&] { return LinesOf(probeNote) > before; }))
            << "process " << pid << " never noted its probe";
    }
}

}  // namespace

FakeProcess::FakeProcess(const std::string &name, const std::string &lastArg) {
    // Built before the fork: the notes are named by the shell's own pid.
    const std::string script = "trap 'echo hup >> /tmp/fake-hup.'$$ HUP; " +
                               ProbeTrap("/tmp/fake-hup.'$$'.probe") +
                               "echo ready > /tmp/fake-hup.$$.ready; "
                               "while :; do sleep 1 & wait $!; done";
    pid_ = fork();
    if (pid_ == 0) {
        if (lastArg.empty())
            execl("/bin/sh", name.c_str(), "-c", script.c_str(), nullptr);
        else
            execl("/bin/sh", name.c_str(), "-c", script.c_str(), lastArg.c_str(), nullptr);
        _exit(127);
    }
    EXPECT_TRUE(WaitUntil([this] { return Exists(NoteOf(pid_) + ".ready"); }))
        << name << " never started";
}

FakeProcess::~FakeProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

int FakeProcess::Hangups() const {
    Settle(pid_, NoteOf(pid_) + ".probe");
    return static_cast<int>(LinesOf(NoteOf(pid_)));
}

int GroupLeaderNamed(const char *name, ChildSteps &steps) {
    if (setpgid(0, 0) != 0 || prctl(PR_SET_NAME, name, 0, 0, 0) != 0) return 1;
    steps.Ready();
    for (;;) pause();
}

SignalRecorder::SignalRecorder(const std::string &pidFile, const std::string &note,
                               std::initializer_list<int> signals)
    : note_(note) {
    const std::string ready = note + ".ready";
    (void)unlink(note.c_str());
    (void)unlink(ready.c_str());
    (void)unlink((note + ".probe").c_str());
    std::string script;
    for (int sig : signals) {
        EXPECT_LT(sig, kProbe) << "noted after the probe";
        script +=
            "trap 'echo " + std::to_string(sig) + " >> " + note + "' " + std::to_string(sig) + "; ";
    }
    script += ProbeTrap(note + ".probe") + ": > " + ready + "; while :; do sleep 0.02; done";
    pid_ = fork();
    if (pid_ == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
        _exit(127);
    }
    EXPECT_TRUE(WaitUntil([&] { return Exists(ready); })) << "the recorder never started";
    const size_t slash = pidFile.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeDirs(pidFile.substr(0, slash));
    WriteFile(pidFile, std::to_string(pid_) + "\n");
}

SignalRecorder::~SignalRecorder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::vector<int> SignalRecorder::Signals() const {
    auto noted = [this] {
        std::vector<int> out;
        if (Exists(note_))
            for (const std::string &line : ReadLines(note_)) out.push_back(std::stoi(line));
        return out;
    };
    Settle(pid_, note_ + ".probe");
    return noted();
}

}  // namespace testsupport
