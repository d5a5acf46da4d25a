// The string list, the string hash and the caseless comparison beside the
// standard containers on the same 100,000 names; prints each pair's ratio.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/qlibc.h"

namespace {

// Measures the library's list, hash and comparison functions and, for each, a standard counterpart
// doing the same job on the same names. Names and AsciiNames build their data on first use and
// keep it, and BuildList and BuildHash turn Names into the library's containers. Benchmarks of
// building include freeing the container in the timed loop, while those of lookup build it
// beforehand and time only a pass over all names. The sorts work in place, so each iteration gets
// a fresh unsorted copy with the clock stopped. The main function pairs the benchmarks by name for
// the ratio table.
constexpr int kNames = 100000;

// Share and user names as the appliance sees them: mixed case, digits, a few
// non-ASCII letters.
std::vector<std::string> MakeNames(const std::vector<const char *> &pieces) {
    // The fixed seed gives the same names in each run, so results from different runs can be
    // compared.
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int i = 0; i < kNames; ++i) {
        std::string s;
        // Between 4 and 15 pieces: a remainder of 0 gives 4, and 11 gives 15. The length in bytes
        // can be greater, as a non-ASCII piece takes two.
        int len = 4 + static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) s += pieces[rng() % pieces.size()];
        s += std::to_string(i);  // distinct
        out.push_back(s);
    }
    return out;
}

const std::vector<std::string> &Names() {
    static const std::vector<std::string> names =
        MakeNames({"a", "B", "c", "D", "e", "f",        "G", "h", "\xc3\xa9", "\xc3\x84",
                   "o", "P", "s", "T", "u", "\xc3\x9f", "z", "0", "7",        "_"});
    return names;
}

// The same without the non-ASCII letters: most names of shares and users.
const std::vector<std::string> &AsciiNames() {
    static const std::vector<std::string> names =
        MakeNames({"a", "B", "c", "D", "e", "f", "G", "h", "i", "K",
                   "o", "P", "s", "T", "u", "w", "z", "0", "7", "_"});
    return names;
}

// Push takes the address of p and may change it, so keep no copy of the pointer across a push. The
// caller frees the list.
QLIBSZLIST *BuildList() {
    QLIBSZLIST *p = QLIBCSzListAlloc(0);
    for (const std::string &s : Names()) QLIBCSzListPush(&p, s.c_str());
    return p;
}

// cbSize covers the whole block, header and strings together, so one allocation is enough. The
// caller owns the copy and releases it with QLIBCSzListFree.
QLIBSZLIST *Copy(const QLIBSZLIST *p) {
    // Offsets make the block position-independent: a byte copy is a list.
    auto *c = static_cast<QLIBSZLIST *>(malloc(static_cast<size_t>(p->cbSize)));
    memcpy(c, p, static_cast<size_t>(p->cbSize));
    return c;
}

void ListPush(benchmark::State &state) {
    for (auto _ : state) {
        QLIBSZLIST *p = BuildList();
        benchmark::DoNotOptimize(p->nItem);
        QLIBCSzListFree(p);
    }
}
void VectorPush(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<std::string> v;
        for (const std::string &s : Names()) v.push_back(s);
        benchmark::DoNotOptimize(v.data());
    }
}

void ListSortBytes(benchmark::State &state) {
    // Stays unsorted for the whole benchmark; sorting it directly would hand every iteration after
    // the first an already sorted list.
    QLIBSZLIST *base = BuildList();
    for (auto _ : state) {
        state.PauseTiming();
        QLIBSZLIST *p = Copy(base);
        state.ResumeTiming();
        QLIBCSzListSort(p, QLIBC_SZLIST_SORT_BYTE);
        benchmark::DoNotOptimize(p->offItem[0]);
        state.PauseTiming();
        QLIBCSzListFree(p);
        state.ResumeTiming();
    }
    QLIBCSzListFree(base);
}
void VectorSortBytes(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = Names();
        state.ResumeTiming();
        // std::string compares its characters as unsigned bytes, so a non-ASCII letter sorts after
        // the ASCII ones.
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

void ListSortCaseless(benchmark::State &state) {
    QLIBSZLIST *base = BuildList();
    for (auto _ : state) {
        state.PauseTiming();
        QLIBSZLIST *p = Copy(base);
        state.ResumeTiming();
        QLIBCSzListSort(p, QLIBC_SZLIST_SORT_CASE);
        benchmark::DoNotOptimize(p->offItem[0]);
        state.PauseTiming();
        QLIBCSzListFree(p);
        state.ResumeTiming();
    }
    QLIBCSzListFree(base);
}
void VectorSortCaseless(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = Names();
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), [](const std::string &a, const std::string &b) {
            // In the "C" locale, in which a program starts, strcasecmp folds ASCII letters only;
            // the two bytes of a letter such as \xc3\xa9 are compared as they are.
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
}

void ListFindKept(benchmark::State &state) {
    QLIBSZLIST *p = BuildList();
    // Sorted once, before timing. One iteration then looks up all 100,000 names, each of them
    // present, so misses are not measured.
    QLIBCSzListSort(p, QLIBC_SZLIST_SORT_BYTE);
    for (auto _ : state)
        for (const std::string &s : Names())
            benchmark::DoNotOptimize(QLIBCSzListFind(p, s.c_str()));
    QLIBCSzListFree(p);
}
void VectorBinarySearch(benchmark::State &state) {
    std::vector<std::string> v = Names();
    // lower_bound needs the order it searches by, here the plain operator< that this sort also
    // uses.
    std::sort(v.begin(), v.end());
    for (auto _ : state)
        for (const std::string &s : Names())
            benchmark::DoNotOptimize(std::lower_bound(v.begin(), v.end(), s));
}

QLIBSZHASH *BuildHash() {
    QLIBSZHASH *p = QLIBCSzHashAlloc(0);
    // As with the list, the address of p is passed, so only the value left after the last call may
    // be used.
    for (const std::string &s : Names()) QLIBCSzHashSetValue(&p, s.c_str(), "yes");
    return p;
}

void HashSet(benchmark::State &state) {
    for (auto _ : state) {
        QLIBSZHASH *p = BuildHash();
        benchmark::DoNotOptimize(p->nItem);
        QLIBCSzHashFree(p);
    }
}
void UnorderedMapSet(benchmark::State &state) {
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> m;
        // No space is reserved, so the map's rehashing as it grows is part of the time, as is its
        // destruction at the end of each iteration.
        for (const std::string &s : Names()) m[s] = "yes";
        benchmark::DoNotOptimize(m.size());
    }
}

void HashGet(benchmark::State &state) {
    QLIBSZHASH *p = BuildHash();
    for (auto _ : state)
        for (const std::string &s : Names())
            benchmark::DoNotOptimize(QLIBCSzHashGetValue(p, s.c_str()));
    QLIBCSzHashFree(p);
}
void UnorderedMapGet(benchmark::State &state) {
    std::unordered_map<std::string, std::string> m;
    for (const std::string &s : Names()) m[s] = "yes";
    for (auto _ : state)
        for (const std::string &s : Names()) benchmark::DoNotOptimize(m.find(s));
}

// Compares each name with the one before it, 99,999 pairs per pass for 100,000 names; starting at
// 1 keeps i - 1 in range. Both functions are called through the same pointer type, so the cost of
// the call is alike on the two sides.
void CompareNeighbours(benchmark::State &state, const std::vector<std::string> &names,
                       int (*cmp)(const char *, const char *)) {
    for (auto _ : state)
        for (size_t i = 1; i < names.size(); ++i)
            benchmark::DoNotOptimize(cmp(names[i - 1].c_str(), names[i].c_str()));
}
void CaseCmp(benchmark::State &state) {
    CompareNeighbours(state, Names(), QLIBCUnicodeUTF8StrCaseCmp);
}
void StrCaseCmp(benchmark::State &state) {
    CompareNeighbours(state, Names(), strcasecmp);
}
// Together with CaseCmp this shows what the non-ASCII letters cost: the function is the same and
// only the name set differs.
void CaseCmpAscii(benchmark::State &state) {
    CompareNeighbours(state, AsciiNames(), QLIBCUnicodeUTF8StrCaseCmp);
}
void StrCaseCmpAscii(benchmark::State &state) {
    CompareNeighbours(state, AsciiNames(), strcasecmp);
}

// Both benchmarks of a pair need the same unit, because the reporter stores times already scaled
// to it; milliseconds against nanoseconds would give a ratio wrong by a factor of a million.
BENCHMARK(ListPush)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPush)->Unit(benchmark::kMillisecond);
BENCHMARK(ListSortBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorSortBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(ListSortCaseless)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorSortCaseless)->Unit(benchmark::kMillisecond);
BENCHMARK(ListFindKept)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorBinarySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(HashSet)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapSet)->Unit(benchmark::kMillisecond);
BENCHMARK(HashGet)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapGet)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseCmp)->Unit(benchmark::kMillisecond);
BENCHMARK(StrCaseCmp)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseCmpAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(StrCaseCmpAscii)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // The first name of a pair is divided by the second, so 30 ms against 20 ms prints 1.50, and
    // below 1 the library is faster. A pair with a benchmark filtered out on the command line gets
    // no row.
    return bench::RunWithRatios(argc, argv, "Ratios (real time per iteration)",
                                {
                                    {"ListPush", "VectorPush"},
                                    {"ListSortBytes", "VectorSortBytes"},
                                    {"ListSortCaseless", "VectorSortCaseless"},
                                    {"ListFindKept", "VectorBinarySearch"},
                                    {"HashSet", "UnorderedMapSet"},
                                    {"HashGet", "UnorderedMapGet"},
                                    {"CaseCmp", "StrCaseCmp"},
                                    {"CaseCmpAscii", "StrCaseCmpAscii"},
                                });
}
