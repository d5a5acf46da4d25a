// The event-log conversion of a ring of 100,000 records (UpdateLogConvert: the
// ring read, each record's text from the event catalogue and its time, the text
// log rewritten and synced, the ring removed) beside reading the same ring once
// and writing as many lines of the same length with stdio.
// Writes "/var/log" and the catalogue: run it in the sandbox
// (tests/sandbox --bind-ro SRC --bind-ro BUILD -- bench/log_convert_bench).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "updater/configupdate/configupdate.h"

namespace {

constexpr int kRecords = 100000;
constexpr const char *kRing = "/var/log/dravsys.log";
constexpr const char *kText = "/var/log/dravlog/dravsys.log";

void Le(std::string *out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

bool WriteAll(const char *path, const std::string &text) {
    FILE *f = fopen(path, "we");
    if (f == nullptr) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// The ring's bytes: records of a few events with a user and a share name each.
const std::string &RingBytes() {
    static const std::string ring = [] {
        std::string area;
        for (int i = 0; i < kRecords; ++i) {
            const std::string user = "user" + std::to_string(i % 50);
            const std::string share = "share" + std::to_string(i % 300);
            std::string body;
            Le(&body, static_cast<uint32_t>(i % 4), 2);
            Le(&body, 1700000000u + static_cast<uint32_t>(i), 4);
            Le(&body, 0, 2);
            Le(&body, static_cast<uint32_t>(user.size()), 2);
            Le(&body, 0x11100001u + static_cast<uint32_t>(i % 3), 4);
            Le(&body, static_cast<uint32_t>(share.size()), 2);
            Le(&body, 0, 2);
            Le(&body, 0, 2);
            Le(&body, 0, 2);
            body += user + share;
            Le(&area, static_cast<uint32_t>(body.size() + 2), 2);
            area += body;
        }
        std::string ring(8, '\0');
        Le(&ring, 16, 4);
        Le(&ring, static_cast<uint32_t>(16 + area.size()), 4);
        return ring + area;
    }();
    return ring;
}

bool Fixture() {
    static int done = -1;
    if (done >= 0) return done == 1;
    setenv("TZ", "UTC0", 1);
    for (const char *dir : {"/usr/drav", "/usr/drav/dravsdk", "/usr/drav/dravsdk/texts",
                            "/usr/drav/dravsdk/texts/enu", "/var/log", "/var/log/dravlog"})
        (void)mkdir(dir, 0755);
    done = WriteAll("/usr/drav/dravsdk/texts/enu/events",
                    "[11100000]\n11100001=Share @1 was created.\n"
                    "11100002=Share @1 was deleted.\n11100003=Share @1 was opened.\n")
               ? 1
               : 0;
    return done == 1;
}

// Each iteration starts from the ring in place and no text log, outside the timing.
bool FreshRing(benchmark::State &state) {
    state.PauseTiming();
    (void)unlink(kText);
    const bool ok = WriteAll(kRing, RingBytes());
    state.ResumeTiming();
    return ok;
}

void BM_UpdateLogConvert(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    for (auto _ : state) {
        if (!FreshRing(state)) return state.SkipWithError("ring");
        if (UpdateLogConvert() != 0) return state.SkipWithError("convert");
    }
}
BENCHMARK(BM_UpdateLogConvert)->Unit(benchmark::kMillisecond);

// The baseline: the ring read once, then one line of the converted length per
// record written with stdio.
void BM_ReadOnceWriteLines(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");

    for (auto _ : state) {
        if (!FreshRing(state)) return state.SkipWithError("ring");
        FILE *in = fopen(kRing, "re");
        if (in == nullptr) return state.SkipWithError("open");
        std::string bytes(RingBytes().size(), '\0');
        size_t got = fread(bytes.data(), 1, bytes.size(), in);
        (void)fclose(in);
        benchmark::DoNotOptimize(got);
        FILE *out = fopen(kText, "we");
        if (out == nullptr) return state.SkipWithError("open");
        for (int i = 0; i < kRecords; ++i)
            (void)fprintf(out, "%s\t%s\t%s:\t%s\n", "info", "2023/11/14 22:13:20", "user12",
                          "Share share123 was created.");
        (void)fclose(out);
    }
}
BENCHMARK(BM_ReadOnceWriteLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    return bench::RunWithRatios(argc, argv,
                                "100,000 event records: conversion time against the baseline",
                                {{"BM_UpdateLogConvert", "BM_ReadOnceWriteLines"}});
}
