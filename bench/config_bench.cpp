// One key of a 10,000-line configuration file: reading it against reading the file
// once, and setting it against writing the file once with its two fsyncs (the file
// and its directory). Run inside the sandbox: it writes under /tmp, or under the
// folder CONFIG_BENCH_DIR names (bench/config_bench.sh runs it on tmpfs and on ext4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/qlibc.h"

namespace {

// Times a read and a write of one key through the library against plain system calls on the same
// generated file. Dir picks the folder once, falling back to /tmp when the variable is unset or
// empty, and the path constants below are built from it. Each benchmark calls Setup first, which
// rewrites the file from Content, so a change left by an earlier benchmark does not carry over.
// Failed writes, syncs and key calls abort the program, so no time is reported for work that did
// not happen.
const std::string &Dir() {
    static const std::string dir = [] {
        const char *d = getenv("CONFIG_BENCH_DIR");
        return std::string(d != nullptr && *d != '\0' ? d : "/tmp") + "/config_bench";
    }();
    return dir;
}
// The strings must stay defined above the pointers taken from them, since initialization here runs
// from top to bottom. Being const, they keep those pointers valid.
const std::string kFileName = Dir() + "/bench.conf";
const std::string kCopyName = Dir() + "/copy.conf";
const char *const kDir = Dir().c_str();
const char *const kFile = kFileName.c_str();
const char *const kCopy = kCopyName.c_str();

const std::string &Content() {
    static const std::string content = [] {
        std::string s;
        for (int i = 0; i < 10000; ++i) {
            char line[64];
            // For 42 the line is key00042="value number 42"; the longest takes 29 bytes, well
            // within the buffer.
            snprintf(line, sizeof(line), "key%05d=\"value number %d\"\n", i, i);
            s += line;
        }
        return s;
    }();
    return content;
}

// A short write counts as a failure. The directory synced is kDir whatever the path, so path must
// lie directly in it.
void WriteWhole(const char *path, const std::string &content) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        abort();
    if (fsync(fd) != 0) abort();
    close(fd);
    int dir = open(kDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) abort();
    close(dir);
}

void Setup() {
    // The result is ignored because the folder exists from the second call on; if it could not be
    // made, WriteWhole aborts.
    mkdir(kDir, 0755);
    WriteWhole(kFile, Content());
}

void BM_ReadFileOnce(benchmark::State &state) {
    Setup();
    char buf[65536];
    for (auto _ : state) {
        int fd = open(kFile, O_RDONLY | O_CLOEXEC);
        size_t total = 0;
        for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) total += static_cast<size_t>(n);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadFileOnce);

void BM_GetKeyValueLastKey(benchmark::State &state) {
    Setup();
    char value[64];
    for (auto _ : state) {
        if (QLIBCFileGetKeyValue(kFile, "key09999", value, sizeof(value), 0) <= 0) abort();
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetKeyValueLastKey);

void BM_WriteFileOncePlusTwoFsyncs(benchmark::State &state) {
    Setup();
    for (auto _ : state) WriteWhole(kCopy, Content());
}
BENCHMARK(BM_WriteFileOncePlusTwoFsyncs);

void BM_SetKeyValueMiddleKey(benchmark::State &state) {
    Setup();
    int i = 0;
    for (auto _ : state) {
        // Alternating values make each set a real change: the first iteration writes "changed",
        // the second restores the text Content gave this key, and so on.
        const char *value = (++i & 1) ? "changed" : "value number 5000";
        if (QLIBCFileSetKeyValue(kFile, "key05000", value, "%s=\"%s\"\n") != 1) abort();
    }
}
BENCHMARK(BM_SetKeyValueMiddleKey);

}  // namespace

int main(int argc, char **argv) {
    std::string title = "Ratios in " + Dir() + " (real time per iteration)";
    // The names must equal the registered ones, or PrintRatios leaves the row out.
    return bench::RunWithRatios(argc, argv, title.c_str(),
                                {
                                    {"BM_GetKeyValueLastKey", "BM_ReadFileOnce"},
                                    {"BM_SetKeyValueMiddleKey", "BM_WriteFileOncePlusTwoFsyncs"},
                                });
}
