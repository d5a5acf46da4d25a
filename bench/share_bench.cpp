// 10,000 shares: the build of the share cache from a 10,000-section smb.conf
// beside QLIBCBdbSet of the same records; the lookup by name on an open cache
// (DRAVShareDBGet) beside a raw QLIBCBdbGet and a std::unordered_map; the
// lookup by path (a walk in key order) beside the same walk over a vector;
// DRAVShareEnum 0x207 beside one cursor walk; and the whole DRAVShareGet.
// Writes smb.conf and the caches: run it in the sandbox
// (tests/sandbox --bind-ro SRC --bind-ro BUILD -- bench/share_bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "drav_share.h"

namespace {

constexpr int kShares = 10000;
constexpr const char *kBuilt = "/tmp/bench.share.db";

std::string Name(int i) {
    char buf[32];
    (void)snprintf(buf, sizeof(buf), "share%05d", i);
    return buf;
}

std::string Path(int i) {
    return "/volume1/" + Name(i);
}

bool WriteAll(const char *path, const std::string &text) {
    FILE *f = fopen(path, "we");
    if (f == nullptr) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// smb.conf of 10,000 shares, each section with the lines the writer puts
// (an empty no-access list too), and the accounts their lists name, written
// once; the default cache built from them.
bool Fixture() {
    static int done = -1;
    if (done >= 0) return done == 1;
    (void)mkdir("/usr/drav", 0755);
    (void)mkdir("/usr/drav/etc", 0755);
    (void)mkdir("/usr/drav/etc/private", 0700);
    std::string conf = "[global]\n\tworkgroup = CORP\n";
    for (int i = 0; i < kShares; ++i)
        conf += "[" + Name(i) + "]\n\tpath=" + Path(i) +
                "\n\tcomment=\"Share\"\n\tinvalid users=nobody,nobody\n"
                "\tread list=nobody,alice,nobody\n"
                "\twrite list=nobody,@staff,nobody\n\tguest ok=yes\n\twriteable=no\n"
                "\tbrowseable=yes\n\tfileindex=no\n";
    bool ok = WriteAll("/etc/passwd", "root:x:0:0::/root:/bin/sh\nalice:x:1026:100::/:/bin/sh\n") &&
              WriteAll("/etc/shadow", "root:!:1:0:99999:7:::0\n") &&
              WriteAll("/etc/dravuser.conf", "") && WriteAll("/etc/dravappprivilege.conf", "") &&
              WriteAll("/usr/drav/etc/private/smbpasswd", "") &&
              WriteAll("/etc/group", "users:x:100:alice\nstaff:x:101:alice\n") &&
              WriteAll("/etc/group_desc", "") && WriteAll("/usr/drav/etc/smb.conf", conf) &&
              DRAVShareDBRebuild() == 0;
    done = ok ? 1 : 0;
    return ok;
}

// The stored values of every share, in key order, read from the default cache.
struct Stored {
    std::vector<std::string> keys, values;
    std::vector<DRAVSHARE *> records;
};

const Stored &StoredShares() {
    static Stored s;
    if (!s.keys.empty() || !Fixture()) return s;
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    void *pKey = nullptr, *pValue = nullptr;
    int cbKey = 0, cbValue = 0;
    while (pDB != nullptr &&
           QLIBCBdbCursorGet(pDB->pDb, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        s.keys.emplace_back(static_cast<char *>(pKey), static_cast<size_t>(cbKey));
        s.values.emplace_back(static_cast<char *>(pValue), static_cast<size_t>(cbValue));
        DRAVSHARE *pShare = nullptr;
        (void)DRAVShareDBUnPack(s.values.back().data(), &pShare);
        s.records.push_back(pShare);
    }
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    if (pDB != nullptr) DRAVShareDBClose(pDB);
    return s;
}

std::string UpperKey(int i) {
    char buf[32];
    (void)snprintf(buf, sizeof(buf), "SHARE%05d", i);
    return buf;
}

void BM_ShareDBBuild(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    for (auto _ : state) {
        (void)unlink(kBuilt);
        DRAV_SHARE_DB *pDB = nullptr;
        if (DRAVShareDBOpen(&pDB, kBuilt) != 1) return state.SkipWithError("build");
        DRAVShareDBClose(pDB);
    }
}
// Thirty builds a row: three runs of a few milliseconds each, the baseline's
// above all, swing with one stall of a loaded machine.
BENCHMARK(BM_ShareDBBuild)->Unit(benchmark::kMillisecond)->Iterations(30);

// The same records put straight into a fresh file.
void BM_BdbSetSameRecords(benchmark::State &state) {
    const Stored &s = StoredShares();
    if (s.keys.empty()) return state.SkipWithError("no fixture");
    for (auto _ : state) {
        (void)unlink("/tmp/bench.raw.db");
        QLIBBDB *db = QLIBCBdbOpen("/tmp/bench.raw.db", O_RDWR | O_CREAT, 0);
        for (size_t i = 0; i < s.keys.size(); ++i)
            (void)QLIBCBdbSet(db, s.keys[i].data(), static_cast<int>(s.keys[i].size()),
                              s.values[i].data(), static_cast<int>(s.values[i].size()));
        (void)QLIBCBdbClose(db);
    }
}
BENCHMARK(BM_BdbSetSameRecords)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ShareDBGetByName(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    DRAVSHARE *pShare = nullptr;
    int i = 0;
    for (auto _ : state) {
        std::string name = Name((i++ * 7919) % kShares);
        if (DRAVShareDBGet(pDB, name.c_str(), &pShare) != 0) return state.SkipWithError("get");
        benchmark::DoNotOptimize(pShare->fType);
    }
    DRAVShareFree(pShare);
    DRAVShareDBClose(pDB);
}
BENCHMARK(BM_ShareDBGetByName);

void BM_RawBdbGet(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    void *pValue = nullptr;
    int cbValue = 0, i = 0;
    for (auto _ : state) {
        std::string key = UpperKey((i++ * 7919) % kShares);
        if (QLIBCBdbGet(pDB->pDb, key.c_str(), static_cast<int>(key.size()) + 1, &pValue,
                        &cbValue) != 0)
            return state.SkipWithError("get");
        benchmark::DoNotOptimize(pValue);
    }
    QLIBCBdbFree(pValue);
    DRAVShareDBClose(pDB);
}
BENCHMARK(BM_RawBdbGet);

void BM_UnorderedMap(benchmark::State &state) {
    const Stored &s = StoredShares();
    if (s.keys.empty()) return state.SkipWithError("no fixture");
    std::unordered_map<std::string, std::string> shares;
    for (size_t i = 0; i < s.keys.size(); ++i) shares.emplace(s.keys[i], s.values[i]);
    int i = 0;
    for (auto _ : state) {
        std::string key = UpperKey((i++ * 7919) % kShares);
        key.push_back('\0');
        auto it = shares.find(key);
        benchmark::DoNotOptimize(it->second.data());
    }
}
BENCHMARK(BM_UnorderedMap);

// A path of a share in the middle of the key order.
const std::string kMiddle = Path(kShares / 2) + "/dir/file";

void BM_ShareDBGetByPath(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    DRAVSHARE *pShare = nullptr;
    for (auto _ : state) {
        if (DRAVShareDBGetByAttrStr(pDB, kMiddle.c_str(), DRAV_SHARE_ATTR_PATH, &pShare) != 0)
            return state.SkipWithError("path");
        benchmark::DoNotOptimize(pShare->szName);
    }
    DRAVShareFree(pShare);
    DRAVShareDBClose(pDB);
}
BENCHMARK(BM_ShareDBGetByPath)->Unit(benchmark::kMicrosecond);

// The same walk over the records in memory, in key order.
void BM_VectorWalkByPath(benchmark::State &state) {
    const Stored &s = StoredShares();
    if (s.records.empty()) return state.SkipWithError("no fixture");
    for (auto _ : state) {
        const DRAVSHARE *found = nullptr;
        std::string_view attr(kMiddle);
        for (const DRAVSHARE *p : s.records) {
            std::string_view path(p->szPath);
            if (attr.starts_with(path) &&
                (attr.size() == path.size() || attr[path.size()] == '/')) {
                found = p;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_VectorWalkByPath)->Unit(benchmark::kMicrosecond);

void BM_ShareEnum207(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    for (auto _ : state) {
        QLIBSZLIST *pList = QLIBCSzListAlloc(512);
        if (DRAVShareEnum(&pList, 0x207) != kShares) return state.SkipWithError("enum");
        QLIBCSzListFree(pList);
    }
}
BENCHMARK(BM_ShareEnum207)->Unit(benchmark::kMillisecond);

// One cursor walk over the shares of an open cache.
void BM_CursorWalk(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    void *pKey = nullptr, *pValue = nullptr;
    int cbKey = 0, cbValue = 0;
    for (auto _ : state) {
        int n = 0;
        (void)QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_FIRST);
        while (QLIBCBdbCursorGet(pDB->pDb, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) ++n;
        if (n != kShares) return state.SkipWithError("walk");
    }
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    DRAVShareDBClose(pDB);
}
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMillisecond);

void BM_ShareGetWhole(benchmark::State &state) {
    if (!Fixture()) return state.SkipWithError("no fixture");
    DRAVSHARE *pShare = nullptr;
    int i = 0;
    for (auto _ : state) {
        if (DRAVShareGet(Name((i++ * 7919) % kShares).c_str(), &pShare) != 0)
            return state.SkipWithError("get");
        benchmark::DoNotOptimize(pShare->fType);
    }
    DRAVShareFree(pShare);
}
BENCHMARK(BM_ShareGetWhole);

}  // namespace

int main(int argc, char **argv) {
    return bench::RunWithRatios(
        argc, argv, "10,000 shares: time against the baseline",
        {{"BM_ShareDBBuild/iterations:30", "BM_BdbSetSameRecords/iterations:30"},
         {"BM_ShareDBGetByName", "BM_RawBdbGet"},
         {"BM_ShareDBGetByName", "BM_UnorderedMap"},
         {"BM_ShareDBGetByPath", "BM_VectorWalkByPath"},
         {"BM_ShareEnum207", "BM_CursorWalk"},
         {"BM_ShareGetWhole", "BM_RawBdbGet"},
         {"BM_ShareGetWhole", "BM_ShareDBGetByName"}});
}
