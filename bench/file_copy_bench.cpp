// DRAVCopyFileCopyDirectory of a tree of one 512 MiB file and 5,000 files of
// 4 KiB (no side files) beside `cp -a` of the same tree in the same run: within
// one tmpfs, within one ext4 loop volume, and from that ext4 volume to an ext2
// one; each with the 512-byte blocks its copy takes (counter "blocks": the same
// for both when holes and data are kept alike).
// Each iteration starts with nothing left to write back, so that no row
// times what an earlier one wrote.
// Attaches loop devices and mounts them: run it
// in the sandbox (tests/sandbox --bind-ro SRC --bind-ro BUILD -- bench/file_copy_bench).
// The sandbox's /dev has no log daemon: the bench listens on /dev/log itself
// and drains it, as the appliance's daemon does, so that a log line costs
// what it costs there (one send on a kept connection, not a failed connect
// each).
#include <benchmark/benchmark.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/ratio_reporter.h"
#include "drav_share.h"
#include "support/child.h"
#include "support/files.h"
#include "support/loop_device.h"

namespace {

constexpr int kDirs = 50, kFilesPerDir = 100;
constexpr size_t kBig = 512u << 20;

// A copy's source tree and its destination.
struct Place {
    const char *src;
    const char *dst;
};
constexpr Place kTmpfs{"/volume1/tree", "/volume1/copy"};
constexpr Place kExt4{"/volume2/tree", "/volume2/copy"};
constexpr Place kExt4ToExt2{"/volume2/tree", "/volume3/tree"};

// The tree of the bench at top.
bool MakeTree(const std::string &top) {
    testsupport::MakeDirs(top);
    FILE *f = fopen((top + "/big.bin").c_str(), "we");
    if (f == nullptr) return false;
    std::string chunk(8u << 20, '\0');
    unsigned x = 12345;
    for (size_t written = 0; written < kBig; written += chunk.size()) {
        for (auto &c : chunk) c = static_cast<char>(x = x * 1103515245u + 12345u);
        if (fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) return false;
    }
    if (fclose(f) != 0) return false;
    const std::string small(4096, 's');
    for (int d = 0; d < kDirs; ++d) {
        std::string dir = top + "/d" + std::to_string(d);
        testsupport::MakeDirs(dir);
        for (int i = 0; i < kFilesPerDir; ++i)
            testsupport::WriteFile(dir + "/f" + std::to_string(i), small);
    }
    return true;
}

// The volumes and the source trees, made once; false when this machine
// cannot attach loop devices.
bool Fixture() {
    static std::unique_ptr<testsupport::LoopDevice> ext4, ext2;
    static int done = -1;
    if (done >= 0) return done == 1;
    done = 0;
    // The ext4 volume holds the tree and its copy.
    ext4 = std::make_unique<testsupport::LoopDevice>("/dev/dravbench1", 1536, "ext4");
    ext2 = std::make_unique<testsupport::LoopDevice>("/dev/dravbench2", 1024, "ext2");
    if (!ext4->Ok() || !ext2->Ok()) {
        fprintf(stderr, "no loop volumes: %s%s\n", ext4->Reason().c_str(), ext2->Reason().c_str());
        return false;
    }
    for (const char *v : {"/volume1", "/volume2", "/volume3"}) testsupport::MakeDirs(v);
    if (mount("tmpfs", "/volume1", "tmpfs", 0, "size=2g") != 0 ||
        mount("/dev/dravbench1", "/volume2", "ext4", 0, nullptr) != 0 ||
        mount("/dev/dravbench2", "/volume3", "ext2", 0, nullptr) != 0) {
        perror("mount");
        return false;
    }
    if (!MakeTree(kTmpfs.src) || !MakeTree(kExt4.src)) return false;
    done = 1;
    return true;
}

// A datagram socket bound at /dev/log, read to nothing by a thread of its
// own for the process's life; nothing when a daemon is there already.
void ListenOnDevLog() {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "/dev/log");
    if (bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return;
    }
    std::thread([fd] {
        char line[8192];
        while (recv(fd, line, sizeof(line), 0) >= 0 || errno == EINTR) {
        }
    }).detach();
}

// The 512-byte blocks of every entry below top, top's own included.
long long BlocksOf(const char *top) {
    long long blocks = 0;
    struct stat st;
    if (lstat(top, &st) == 0) blocks += st.st_blocks;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(top, ec))
        if (lstat(e.path().c_str(), &st) == 0) blocks += st.st_blocks;
    return blocks;
}

// One copy per iteration into an emptied destination.
template <typename Copy>
void Each(benchmark::State &state, const Place &at, Copy copy) {
    if (!Fixture()) {
        state.SkipWithError("no loop volumes");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(at.dst, ec);
        sync();
        state.ResumeTiming();
        if (!copy()) {
            state.SkipWithError("the copy failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kBig + 4096u * kDirs * kFilesPerDir));
    state.counters["blocks"] = static_cast<double>(BlocksOf(at.dst));
    std::error_code ec;
    std::filesystem::remove_all(at.dst, ec);
}

void BM_DRAVCopyFileCopyDirectory(benchmark::State &state, const Place &at) {
    Each(state, at, [&] { return DRAVCopyFileCopyDirectory(at.src, at.dst, nullptr) == 0; });
}

void BM_CpA(benchmark::State &state, const Place &at) {
    Each(state, at, [&] {
        return testsupport::RunChild({"/bin/cp", "-a", at.src, at.dst}).status == 0;
    });
}

// The library's run and cp's of each place, alternated.
#define COPY_PAIR(NAME, PLACE)                                   \
    BENCHMARK_CAPTURE(BM_DRAVCopyFileCopyDirectory, NAME, PLACE) \
        ->Iterations(3)                                          \
        ->Unit(benchmark::kMillisecond)                          \
        ->UseRealTime();                                         \
    BENCHMARK_CAPTURE(BM_CpA, NAME, PLACE)                       \
        ->Iterations(3)                                          \
        ->Unit(benchmark::kMillisecond)                          \
        ->UseRealTime()

COPY_PAIR(tmpfs, kTmpfs);
COPY_PAIR(ext4, kExt4);
COPY_PAIR(ext4_to_ext2, kExt4ToExt2);

}  // namespace

int main(int argc, char **argv) {
    ListenOnDevLog();
    return bench::RunWithRatios(
        argc, argv, "Copy of a 512 MiB file and 5,000 small files",
        {{"BM_DRAVCopyFileCopyDirectory/tmpfs/iterations:3/real_time",
          "BM_CpA/tmpfs/iterations:3/real_time"},
         {"BM_DRAVCopyFileCopyDirectory/ext4/iterations:3/real_time",
          "BM_CpA/ext4/iterations:3/real_time"},
         {"BM_DRAVCopyFileCopyDirectory/ext4_to_ext2/iterations:3/real_time",
          "BM_CpA/ext4_to_ext2/iterations:3/real_time"}});
}
