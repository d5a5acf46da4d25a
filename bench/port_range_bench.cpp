// The intersection of two port range sets of 20,000 ranges each beside one plain
// walk over both lists; prints the ratio.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "drav_service.h"

namespace {

constexpr int kRanges = 20000;

// Single ports three apart: the first set at 3i, the second at 3i for even i
// and 3i + 1 for odd i, so that half of the ranges meet.
DRAV_PORT_RANGE *MakeSet(bool shifted) {
    DRAV_PORT_RANGE *pSet = QLIBPortRangeCreate();
    for (int i = kRanges - 1; i >= 0; --i) {
        auto *p = static_cast<DRAV_SERVICE_CONF_PORT *>(calloc(1, sizeof(DRAV_SERVICE_CONF_PORT)));
        p->firstPort = p->lastPort = 3 * i + (shifted && i % 2 == 1 ? 1 : 0);
        p->pNext = pSet->pRanges;
        pSet->pRanges = p;
        ++pSet->count;
    }
    return pSet;
}

struct Sets {
    DRAV_PORT_RANGE *a = MakeSet(false);
    DRAV_PORT_RANGE *b = MakeSet(true);
    ~Sets() {
        QLIBPortRangeFree(a);
        QLIBPortRangeFree(b);
    }
};

void BM_Overlap(benchmark::State &state) {
    Sets sets;
    for (auto _ : state) {
        DRAV_PORT_RANGE *pResult = QLIBPortRangeCreate();
        QLIBPortRangeOverlap(sets.a, sets.b, pResult);
        benchmark::DoNotOptimize(pResult->count);
        QLIBPortRangeFree(pResult);
    }
}
BENCHMARK(BM_Overlap);

// The baseline: one walk over both lists side by side, counting the ports they share.
void BM_WalkBoth(benchmark::State &state) {
    Sets sets;
    for (auto _ : state) {
        int shared = 0;
        const DRAV_SERVICE_CONF_PORT *pA = sets.a->pRanges, *pB = sets.b->pRanges;
        while (pA != nullptr && pB != nullptr) {
            if (pA->lastPort < pB->firstPort) {
                pA = pA->pNext;
            } else if (pB->lastPort < pA->firstPort) {
                pB = pB->pNext;
            } else {
                ++shared;
                pA = pA->pNext;
            }
        }
        benchmark::DoNotOptimize(shared);
    }
}
BENCHMARK(BM_WalkBoth);

}  // namespace

int main(int argc, char **argv) {
    return bench::RunWithRatios(argc, argv, "Port range intersection beside a plain walk",
                                {{"BM_Overlap", "BM_WalkBoth"}});
}
