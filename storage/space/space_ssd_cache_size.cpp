/*
 * Works out how much SSD cache this machine can still take, from its memory figures and the
 * divisors in a settings file. The evaluation hands a share of total memory to the flashcache
 * library, which answers with the cache size allowed, and subtracts the size already in use. What
 * remains must then pass a free-memory floor and a minimum size. The return value tells only
 * whether the evaluation ran; whether a cache fits is told by *pFits.
 */
#include <cinttypes>
#include <cstdlib>

#include "core/cxx/file.h"
#include "core/qlibc.h"
#include "storage/space/space_internal.h"
#include "storage/vspace/flashcache_lib.h"

namespace {

constexpr const char kInfo[] = "/etc/dravinfo.conf";

// A setting of the live file as a number; dflt when missing, unreadable or 0.
uint64_t Setting(const char *szKey, uint64_t dflt) {
    char value[32] = "";
    const int r = QLIBCFileGetKeyValue(kInfo, szKey, value, sizeof(value), 0);
    if (r < 0) QLIBC_LOG(LOG_ERR, "Fail to get [%s] from [%s]", szKey, kInfo);
    // Text that does not start with a number parses to 0 and so also ends in dflt. The callers
    // pass nonzero defaults, so the results used as divisors are never 0.
    const uint64_t n = r > 0 ? strtoull(value, nullptr, 10) : 0;
    return n != 0 ? n : dflt;
}

}  // namespace

int DRAVSystemMemInfoGet(uint32_t *pMemTotal, uint32_t *pMemFree, uint32_t *pBuffers,
                         uint32_t *pCached) {
    if (pMemTotal == nullptr || pMemFree == nullptr || pBuffers == nullptr || pCached == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    *pMemTotal = *pMemFree = *pBuffers = *pCached = 0;
    // By key, wherever a kernel puts the line.
    const struct {
        const char *key;
        uint32_t *out;
    } figures[] = {{"MemTotal:", pMemTotal},
                   {"MemFree:", pMemFree},
                   {"Buffers:", pBuffers},
                   {"Cached:", pCached}};
    const int r = qlibc::file::ReadLines("/proc/meminfo", [&](std::string_view line) {
        for (const auto &f : figures) {
            // The key must stand at the start of the line, so "SwapCached:" is not taken for
            // "Cached:".
            if (line.substr(0, strlen(f.key)) != f.key) continue;
            const std::string rest(line.substr(strlen(f.key)));
            // strtoull skips the padding before the number and stops at the unit after it. A
            // figure past 32 bits is held at UINT32_MAX instead of losing its high bits.
            const unsigned long long kib = strtoull(rest.c_str(), nullptr, 10);
            *f.out = static_cast<uint32_t>(std::min<unsigned long long>(kib, UINT32_MAX));
        }
        return qlibc::file::Visit::kNext;
    });
    if (r != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to read meminfo");
        return -1;
    }
    return 0;
}

int DRAVSpaceSSDCacheSizeEvaluate(uint64_t *pSize, int *pFits) {
    if (pSize == nullptr || pFits == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const uint64_t factor = Setting("mem_for_cache_factor", 4);
    uint32_t total = 0, freeKiB = 0, buffers = 0, cached = 0;
    if (DRAVSystemMemInfoGet(&total, &freeKiB, &buffers, &cached) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get system momory info");
        return -1;
    }
    // Widened before multiplying: 8 GiB is 8388608 KiB, and its 8589934592 bytes do not fit 32
    // bits.
    const uint64_t mem = static_cast<uint64_t>(total) * 1024;
    drav::flashcache::Library lib;
    auto count = lib.Get<DRAVFlashCacheCountByMemSizeFn>("DRAVFlashCacheCountByMemSize");
    if (count == nullptr) return -1;
    uint64_t allowed = 0;
    // With the default factor of 4, a machine with 8 GiB asks what 2 GiB of memory can serve.
    if (count(mem / factor, 4096, 0, 0, &allowed) < 0) {
        QLIBC_LOG(LOG_ERR, "DRAVFlashCacheCountByMemSize fail");
        return -1;
    }
    auto usedGet = lib.Get<DRAVFlashCacheCacheSizeGetFn>("DRAVFlashCacheCacheSizeGet");
    if (usedGet == nullptr) return -1;
    uint64_t used = 0;
    if (usedGet(0, &used) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get total cache size");
        return -1;
    }
    *pSize = 0;
    *pFits = 0;
    // More in use than allowed leaves nothing, not a wrapped-around size.
    const uint64_t size = allowed > used ? allowed - used : 0;
    // From here on, a return of 0 with both outputs at 0 means that no cache fits. The failures
    // above return before the outputs are written.
    if (size == 0) return 0;
    const uint64_t threshold = Setting("free_mem_threshold_factor", 10);
    const uint64_t spare = (static_cast<uint64_t>(freeKiB) + buffers + cached) * 1024;
    // Buffers and page cache count as spare because the kernel can reclaim them. With 8 GiB in
    // total and the default of 10, about 819 MiB must be spare.
    if (spare < mem / threshold) return 0;
    if (size < Setting("min_cache_size_gb", 10737418240ULL)) return 0;
    *pSize = size;
    *pFits = 1;
    return 0;
}
