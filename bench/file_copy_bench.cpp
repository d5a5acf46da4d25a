// DRAVCopyFileCopyDirectory of a tree of one 512 MiB file and 5,000 files of
// 4 KiB (no side files) from an ext4 to an ext2 loop volume, beside `cp -a` of
// the same tree in the same run, each with the 512-byte blocks its copy takes
// (counter "blocks": the same for both when holes and data are kept alike).
// Attaches loop devices and mounts them: run it
// in the sandbox (tests/sandbox --bind-ro SRC --bind-ro BUILD -- bench/file_copy_bench).
#include <benchmark/benchmark.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "drav_share.h"
#include "support/child.h"
#include "support/files.h"
#include "support/loop_device.h"

namespace {

constexpr const char *kSrc = "/volume1/tree";
constexpr const char *kDst = "/volume2/tree";
constexpr int kDirs = 50, kFilesPerDir = 100;
constexpr size_t kBig = 512u << 20;

// The two volumes and the source tree, made once; false when this machine
// cannot attach loop devices.
bool Fixture() {
    static std::unique_ptr<testsupport::LoopDevice> ext4, ext2;
    static int done = -1;
    if (done >= 0) return done == 1;
    done = 0;
    ext4 = std::make_unique<testsupport::LoopDevice>("/dev/dravbench1", 1024, "ext4");
    ext2 = std::make_unique<testsupport::LoopDevice>("/dev/dravbench2", 1024, "ext2");
    if (!ext4->Ok() || !ext2->Ok()) {
        fprintf(stderr, "no loop volumes: %s%s\n", ext4->Reason().c_str(), ext2->Reason().c_str());
        return false;
    }
    testsupport::MakeDirs("/volume1");
    testsupport::MakeDirs("/volume2");
    if (mount("/dev/dravbench1", "/volume1", "ext4", 0, nullptr) != 0 ||
        mount("/dev/dravbench2", "/volume2", "ext2", 0, nullptr) != 0) {
        perror("mount");
        return false;
    }
    testsupport::MakeDirs(kSrc);
    FILE *f = fopen("/volume1/tree/big.bin", "we");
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
        std::string dir = std::string(kSrc) + "/d" + std::to_string(d);
        testsupport::MakeDirs(dir);
        for (int i = 0; i < kFilesPerDir; ++i)
            testsupport::WriteFile(dir + "/f" + std::to_string(i), small);
    }
    done = 1;
    return true;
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
void Each(benchmark::State &state, Copy copy) {
    if (!Fixture()) {
        state.SkipWithError("no loop volumes");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(kDst, ec);
        state.ResumeTiming();
        if (!copy()) {
            state.SkipWithError("the copy failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kBig + 4096u * kDirs * kFilesPerDir));
    state.counters["blocks"] = static_cast<double>(BlocksOf(kDst));
}

void BM_DRAVCopyFileCopyDirectory(benchmark::State &state) {
    Each(state, [] { return DRAVCopyFileCopyDirectory(kSrc, kDst, nullptr) == 0; });
}
BENCHMARK(BM_DRAVCopyFileCopyDirectory)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CpA(benchmark::State &state) {
    Each(state, [] { return testsupport::RunChild({"/bin/cp", "-a", kSrc, kDst}).status == 0; });
}
BENCHMARK(BM_CpA)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    return bench::RunWithRatios(
        argc, argv, "Copy of a 512 MiB file and 5,000 small files, ext4 to ext2",
        {{"BM_DRAVCopyFileCopyDirectory/iterations:3/real_time", "BM_CpA/iterations:3/real_time"}});
}
