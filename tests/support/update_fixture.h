// Pieces of a simulated appliance for the update road: the boot partition as a
// real ext2 image under "/dev/dravboot2", the kernel's install flag, the
// machine fixture that stands for I/O ports and waits, stand-ins for the
// programs this machine lacks, checksum lines for patch files, and a watcher
// of the progress file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loop_device.h"

namespace testsupport {

using FileMap = std::map<std::string, std::string>;  // name -> content

// The boot partition: an ext2 image attached as "/dev/dravboot2".
class BootPartition {
  public:
    explicit BootPartition(unsigned sizeMiB = 8);
    bool Ok() const { return loop_.Ok(); }
    const std::string &Reason() const { return loop_.Reason(); }
    // Writes files onto it (mounting it for the time of the call).
    void Put(const FileMap &files);
    // Empties it (lost+found stays) and writes files onto it.
    void Reset(const FileMap &files);
    // The bytes free for files on it.
    unsigned long long FreeBytes();
    // Every regular file on it, by path relative to its root (lost+found left out).
    FileMap Files();

  private:
    LoopDevice loop_;
};

// A tmpfs over "/proc/sys/kernel" holding "drav_install_flag" with "0".
void KernelFlags();
std::string InstallFlag();
// The boot semaphore's value, or -1 when the set does not exist.
int BootSemaphoreValue();

// The machine fixture: its directory exists, so the updater's hardware access
// and waits go to it. msPerSecond: how long one second of waiting lasts.
class MachineFixture {
  public:
    explicit MachineFixture(unsigned msPerSecond = 10);
    void Uname(const std::string &machine, const std::string &release);
    std::vector<std::string> Calls() const;
    std::string Cmos() const;  // 256 bytes (the upper bank from 128), empty when never written
};

// "/usr/bin/cksum" that takes "-o 3" and prints the POSIX checksum, size and name.
void CksumStandIn();
// The real POSIX checksum tool, kept aside by CksumStandIn.
inline constexpr const char *kRealCksum = "/usr/libexec/cksum.posix";

// A line of a checksum file for dir/name, sampling at offset.
std::string ChecksumLine(const std::string &dir, const std::string &name, long offset = 0);

// Bytes that do not repeat, for images.
std::string RandomBytes(size_t n, unsigned seed);

// Waits until the progress file shows value: true then, false when the process
// pid ended first (it is left for the caller to collect; pid 0: no process
// is watched) or after a minute.
bool AwaitProgress(pid_t pid, const std::string &value);

// Calls seen with each distinct value the progress file shows until the
// process pid ends (left for the caller to collect). The file's writes and the
// end are waited for as events (inotify, a pidfd), never by reading the file
// again and again beside the updater.
void FollowProgress(pid_t pid, const std::function<void(const std::string &)> &seen);

// Records every distinct value the progress file takes while it runs.
class ProgressWatcher {
  public:
    ProgressWatcher();
    ~ProgressWatcher();
    std::vector<std::string> Seen();  // stops the watch; values as "P:90"

  private:
    void Stop();
    int stop_ = -1;  // an eventfd that ends the watch
    std::mutex mu_;
    std::vector<std::string> seen_;
    std::thread thread_;
};

// The progress file as a reader takes it: stage and value.
std::string Progress();

// A shell command that prints the progress file as Progress() takes it, for
// probes in stand-in programs.
inline constexpr const char *kProgressProbe =
    "sed -n 's/^\\([ACPR]:-\\{0,1\\}[0-9]*\\):.*/\\1/p' /tmp/update.progress";

// Runs program with argv[0] set to argv0 (as a shell would when the program is
// started through that path) and the arguments; its exit status (128 + signal).
int RunAs(const std::string &program, const std::string &argv0,
          const std::vector<std::string> &args);

}  // namespace testsupport
