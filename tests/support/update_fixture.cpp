/*
 * Provides the surroundings of an updater under test and reads back what it did. BootPartition
 * mounts its ext2 image only for the length of each operation, so the device is free in between.
 * MachineFixture exchanges settings and records through files in one directory, and the checksum
 * helpers put a script in place of cksum while keeping the real tool for their own use. The
 * progress functions share one event loop over the progress file, run either in the caller's
 * thread or in ProgressWatcher's own.
 */
#include "support/update_fixture.h"

#include "support/drav_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "support/child.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/wait.h"

namespace testsupport {

namespace {

constexpr const char *kCheckMount = "/tmp/bootpart.check";
constexpr const char *kMachineDir = "/.machine-fixture";

// Holds the partition mounted for the length of a scope. A failed mount is reported as a test
// failure here, so callers only check ok and return.
struct Mounted {
    explicit Mounted(const char *dev) {
        MakeDirs(kCheckMount);
        ok = mount(dev, kCheckMount, "ext2", 0, nullptr) == 0;
        if (!ok) ADD_FAILURE() << "cannot mount " << dev << ": " << strerror(errno);
    }
    ~Mounted() {
        if (ok) (void)umount(kCheckMount);
    }
    bool ok;
};

}  // namespace

BootPartition::BootPartition(unsigned sizeMiB) : loop_("/dev/dravboot2", sizeMiB, "ext2") {}

void BootPartition::Put(const FileMap &files) {
    Mounted m("/dev/dravboot2");
    if (!m.ok) return;
    for (const auto &[name, content] : files)
        WriteFile(std::string(kCheckMount) + "/" + name, content);
}

void BootPartition::Reset(const FileMap &files) {
    {
        // This mount has to end with the block, because Put() mounts the same device at the same
        // place again.
        Mounted m("/dev/dravboot2");
        if (!m.ok) return;
        namespace fs = std::filesystem;
        for (const auto &e : fs::directory_iterator(kCheckMount))
            if (e.path().filename() != "lost+found") fs::remove_all(e.path());
    }
    Put(files);
}

unsigned long long BootPartition::FreeBytes() {
    Mounted m("/dev/dravboot2");
    struct statvfs vfs;
    if (!m.ok || statvfs(kCheckMount, &vfs) != 0) return 0;
    // f_bavail leaves out the blocks reserved for root. The cast makes the product 64 bits wide;
    // 1000 blocks of 1024 bytes give 1024000. A result of 0 can also mean that the partition could
    // not be read.
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

FileMap BootPartition::Files() {
    FileMap files;
    Mounted m("/dev/dravboot2");
    if (!m.ok) return files;
    namespace fs = std::filesystem;
    for (const auto &e : fs::recursive_directory_iterator(kCheckMount)) {
        std::string rel = fs::relative(e.path(), kCheckMount);
        // Folders get no entry of their own; they show only in the keys of their files, such as
        // "dir/name".
        if (rel.rfind("lost+found", 0) == 0 || !e.is_regular_file()) continue;
        files[rel] = ReadFile(e.path());
    }
    return files;
}

void KernelFlags() {
    // The cover must come first, or the flag would be written into the directory underneath.
    CoverWithTmpfs("/proc/sys/kernel");
    WriteFile("/proc/sys/kernel/drav_install_flag", "0");
}

std::string InstallFlag() {
    return ReadFile("/proc/sys/kernel/drav_install_flag");
}

int BootSemaphoreValue() {
    // With no creation flag, semget only finds an existing set, so asking never creates the
    // semaphore; -1 means that there is none.
    int id = semget(0x16550646, 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

MachineFixture::MachineFixture(unsigned msPerSecond) {
    MakeDirs(std::string(kMachineDir) + "/dev");
    WriteFile(std::string(kMachineDir) + "/ms-per-second", std::to_string(msPerSecond));
}

void MachineFixture::Uname(const std::string &machine, const std::string &release) {
    WriteFile(std::string(kMachineDir) + "/uname", machine + "\n" + release + "\n");
}

std::vector<std::string> MachineFixture::Calls() const {
    return ReadLines(std::string(kMachineDir) + "/calls");
}

std::string MachineFixture::Cmos() const {
    return ReadFile(std::string(kMachineDir) + "/cmos");
}

void CksumStandIn() {
    // The copy is made once only. On a second call /usr/bin/cksum is already the script below, and
    // a copy of that would execute itself without end.
    if (!Exists(kRealCksum)) {
        auto r = RunChild({"/bin/cp", "/usr/bin/cksum", kRealCksum});
        if (r.status != 0) ADD_FAILURE() << "cannot keep the real cksum: " << r.err;
    }
    // The appliance's tool takes "-o 3" for the POSIX checksum; this machine's
    // prints that one by default and knows no -o.
    WriteFile(
        "/usr/bin/cksum",
        "#!/bin/sh\n"
        "[ \"$1\" = -o ] && [ \"$2\" = 3 ] && [ $# -eq 3 ] || { echo \"cksum: bad call $*\" >&2; "
        "exit 2; }\n"
        "exec " +
            std::string(kRealCksum) + " \"$3\"\n",
        0755);
}

// For a file of 10 bytes, offset 2 and sample bytes 1, 2, 3 and 5, the line ends in 12 (offset
// plus size) and 11 (the sum). The four bytes must lie inside the file, so 6 is the last valid
// offset here.
std::string ChecksumLine(const std::string &dir, const std::string &name, long offset) {
    std::string path = dir + "/" + name;
    const char *tool = Exists(kRealCksum) ? kRealCksum : "/usr/bin/cksum";
    auto r = RunChild({tool, path});
    std::istringstream s(r.out);
    std::string crc, size;
    s >> crc >> size;
    std::string data = ReadFile(path);
    if (offset < 0 || static_cast<size_t>(offset) + 4 > data.size())
        ADD_FAILURE() << "sample offset " << offset << " outside " << path;
    int sum = 0;
    // Bytes count as 0 to 255; as plain char, 0xFF could count as -1.
    for (size_t i = 0; i < 4 && offset + i < data.size(); ++i)
        sum += static_cast<unsigned char>(data[offset + i]);
    return crc + " " + size + " " + name + " " +
           std::to_string(offset + static_cast<long>(data.size())) + " " + std::to_string(sum) +
           "\n";
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string Progress() {
    std::string p = ReadFile("/tmp/update.progress");
    // The search starts at index 2, so a colon in the first two characters does not cut: "a:b:c"
    // gives "a:b". Without a later colon the whole content is returned.
    return p.substr(0, p.find(':', 2));
}

int RunAs(const std::string &program, const std::string &argv0,
          const std::vector<std::string> &args) {
    // argv[0] is chosen apart from the program's path, for programs that act by the name they are
    // called with. The pointers refer to the caller's strings, which outlive the call.
    std::vector<char *> argv = {const_cast<char *>(argv0.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return InChild([&] {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed, as a successful one does not return. Standard error
        // stays connected, so the program's messages remain visible.
        return 127;
    });
}

namespace {

// The changes of the progress file as events: the updater renames each new
// content over it, and inotify tells each rename into /tmp, so a waiter sleeps
// until there is something to read.
class ProgressEvents : public DirEvents {
  public:
    explicit ProgressEvents(pid_t pid = 0) : DirEvents("/tmp", pid) {}
};

// Calls seen with each distinct value the file shows until events end (and
// once more after, for what the last writes left).
void EachNewValue(ProgressEvents &events, int stopFd,
                  const std::function<void(const std::string &)> &seen) {
    std::string last;
    auto look = [&] {
        std::string now = Progress();
        // Only the previous value is compared: A, A, B, A is reported as A, B, A.
        if (!now.empty() && now != last) {
            seen(now);
            last = now;
        }
    };
    do {
        look();
    } while (events.Next(kPatience * 30, stopFd));
    look();
}

}  // namespace

bool AwaitProgress(pid_t pid, const std::string &value) {
    ProgressEvents events(pid);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Read after the watch is set, so a write between the two is not missed.
    while (Progress() != value) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // The time left counts towards one deadline, so a stream of other events cannot prolong
        // the wait. When it runs out or the events end, a last read decides, as the value may have
        // arrived with the final write.
        if (left.count() <= 0 || !events.Next(left)) return Progress() == value;
    }
    return true;
}

void FollowProgress(pid_t pid, const std::function<void(const std::string &)> &seen) {
    ProgressEvents events(pid);
    EachNewValue(events, -1, seen);
}

ProgressWatcher::ProgressWatcher() {
    // The descriptor must exist before the thread starts, since the thread waits on it.
    stop_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] {
        ProgressEvents events;
        EachNewValue(events, stop_, [this](const std::string &value) {
            std::lock_guard<std::mutex> g(mu_);
            seen_.push_back(value);
        });
    });
}

void ProgressWatcher::Stop() {
    // Makes a repeated Stop() harmless, which matters because both Seen() and the destructor call
    // it. The eventfd stays readable once written, so the thread notices it even if it was not
    // waiting at that moment.
    if (thread_.joinable()) {
        (void)eventfd_write(stop_, 1);
        thread_.join();
    }
}

ProgressWatcher::~ProgressWatcher() {
    Stop();
    if (stop_ >= 0) close(stop_);
}

std::vector<std::string> ProgressWatcher::Seen() {
    // Joining first lets the thread take its last look, so the final value is in the list.
    // Watching ends here for good, and later calls return the same values.
    Stop();
    std::lock_guard<std::mutex> g(mu_);
    return seen_;
}

}  // namespace testsupport
