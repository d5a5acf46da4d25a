// Processes of the sandbox as the appliance's lookups see them: a ps that lists
// them, and fake daemons that run under a given name and note the hang-ups
// they receive.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

class ChildSteps;

// The appliance's ps, as the lookups run it: it takes only their options and
// lists the processes of the sandbox, one "pid user vsz stat command" line
// each after a heading, plus any lines the test puts into /tmp/ps.extra.
inline constexpr const char *kSandboxPs = R"(case "$*" in
  "-I -www"|"-I") ;;
  *) echo "ps: unexpected options: $*" >&2; exit 2 ;;
esac
echo "  PID USER       VSZ STAT COMMAND"
for d in /proc/[0-9]*; do
  pid=${d#/proc/}
  cmd=$(tr '\0' ' ' < "$d/cmdline" 2>/dev/null)
  [ -n "$cmd" ] || continue
  printf '%5s root      1000 S    %s\n' "$pid" "$cmd"
done
cat /tmp/ps.extra 2>/dev/null
exit 0)";

// Installs kSandboxPs at "/bin/ps" without logging its calls; extra (lines
// in its form, "  PID USER       VSZ STAT COMMAND") is listed after the
// sandbox's own processes.
void InstallSandboxPs(const std::string &extra = "");

// The pids of the sandbox's processes whose argument vector (from
// /proc/PID/cmdline) is argv, or with prefix begins with it.
std::vector<pid_t> ProcessesWith(const std::vector<std::string> &argv, bool prefix = false);

// A process whose command line begins with the name (its argv[0]) and, when
// given, ends with lastArg, until it is destroyed; each SIGHUP it receives adds a
// line to its note.
class FakeProcess {
  public:
    explicit FakeProcess(const std::string &name, const std::string &lastArg = "");
    ~FakeProcess();
    FakeProcess(const FakeProcess &) = delete;
    FakeProcess &operator=(const FakeProcess &) = delete;

    pid_t Pid() const { return pid_; }
    // How many hang-ups it has noted, every one sent before the call among them.
    int Hangups() const;

  private:
    pid_t pid_ = -1;
};

// The body of a RunningChild that stands for a process root started under a
// name (its comm, as the kernel keeps it: at most 15 bytes) that leads its own
// process group, as a domain list builder does ("domain_user", "domain_group"):
// Ready once it is both, then it waits until it is ended.
int GroupLeaderNamed(const char *name, ChildSteps &steps);

// A daemon stand-in named by its pid file: a shell that notes each of the
// given signals it receives, one number per line in the note file, until the
// object goes.
class SignalRecorder {
  public:
    SignalRecorder(const std::string &pidFile, const std::string &note,
                   std::initializer_list<int> signals);
    ~SignalRecorder();
    SignalRecorder(const SignalRecorder &) = delete;
    SignalRecorder &operator=(const SignalRecorder &) = delete;

    pid_t Pid() const { return pid_; }
    // The signals noted, in the order they came, every one sent before the
    // call among them.
    std::vector<int> Signals() const;

  private:
    pid_t pid_ = -1;
    std::string note_;
};

}  // namespace testsupport
