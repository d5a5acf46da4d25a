// 100,000 records put and read back through the record database, beside SQLite
// doing the same (puts and reads) in one transaction; and the open of a cache of
// 10,000 records: the first of a process with its check, a later one, the engine's alone. Writes
// under /tmp: run it in the sandbox.
#include <db_185.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cxx/caches.h"
#include "core/qlibc.h"

namespace {

// Runs the same generated records through two engines and lets the benchmark library time the
// loops. Key and Value supply the input for both the put-and-read pair and the cache, so the bytes
// stored match between engines. The put-and-read functions delete their database at the start of
// each iteration and so begin empty. The open functions build one file through MakeCache before
// their timed loop, then reopen it without writing records. A failed open, or a failed put or read
// in the comparison, goes to SkipWithError, which ends that benchmark but not the program.
constexpr int kRecords = 100000;

// Zero padding makes byte order equal numeric order, so records are put in ascending key order: 42
// becomes "user0000042", 11 characters and 12 bytes with the NUL.
std::string Key(int i) {
    char buf[32];
    int n = snprintf(buf, sizeof(buf), "user%07d", i);
    return std::string(buf, static_cast<size_t>(n) + 1);  // with its NUL, as callers store keys
}

// The size callers pass has no NUL in it, unlike a key's. It grows with the digits of i, from 35
// bytes for 0 to 39 for 99999.
std::string Value(int i) {
    return "uid=" + std::to_string(i) + ";gid=100;home=/volume1/homes/u";
}

void BM_BdbPutAndRead(benchmark::State &state) {
    for (auto _ : state) {
        (void)unlink("/tmp/bench.db");
        QLIBBDB *db = QLIBCBdbOpen("/tmp/bench.db", O_RDWR | O_CREAT, 0);
        if (db == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        for (int i = 0; i < kRecords; i++) {
            std::string k = Key(i), v = Value(i);
            if (QLIBCBdbSet(db, k.data(), static_cast<int>(k.size()), v.data(),
                            static_cast<int>(v.size())) != 0) {
                state.SkipWithError("set failed");
                return;
            }
        }
        // Starts null, goes to each get by address, and is freed once after the loop, not per
        // record.
        void *buf = nullptr;
        int cb = 0;
        size_t total = 0;
        for (int i = 0; i < kRecords; i++) {
            std::string k = Key(i);
            if (QLIBCBdbGet(db, k.data(), static_cast<int>(k.size()), &buf, &cb) != 0) {
                state.SkipWithError("get failed");
                return;
            }
            total += static_cast<size_t>(cb);
        }
        QLIBCBdbFree(buf);
        benchmark::DoNotOptimize(total);
        if (QLIBCBdbClose(db) != 0) state.SkipWithError("close failed");
    }
    // A record put and then read counts as one item, not two.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqlitePutAndRead(benchmark::State &state) {
    for (auto _ : state) {
        (void)unlink("/tmp/bench.sqlite");
        sqlite3 *db = nullptr;
        if (sqlite3_open("/tmp/bench.sqlite", &db) != SQLITE_OK) {
            state.SkipWithError("open failed");
            return;
        }
        sqlite3_exec(db, "CREATE TABLE r(k BLOB PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr);
        // Without an open transaction SQLite would commit after each insert, and the commits would
        // dominate the time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *put = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r VALUES(?, ?)", -1, &put, nullptr);
        for (int i = 0; i < kRecords; i++) {
            std::string k = Key(i), v = Value(i);
            // SQLITE_TRANSIENT makes SQLite copy the bytes. A reset keeps the bindings, so without
            // the copy the statement would still point into k and v after they are destroyed.
            sqlite3_bind_blob(put, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(put, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(put) != SQLITE_DONE) {
                state.SkipWithError("insert failed");
                return;
            }
            // A stepped statement must be reset before it takes new bindings.
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        sqlite3_stmt *get = nullptr;
        sqlite3_prepare_v2(db, "SELECT v FROM r WHERE k = ?", -1, &get, nullptr);
        size_t total = 0;
        for (int i = 0; i < kRecords; i++) {
            std::string k = Key(i);
            sqlite3_bind_blob(get, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(get) != SQLITE_ROW) {
                state.SkipWithError("select failed");
                return;
            }
            // The size is read before the reset, while the statement still stands on its row.
            total += static_cast<size_t>(sqlite3_column_bytes(get, 0));
            sqlite3_reset(get);
        }
        sqlite3_finalize(get);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(total);
        // Both statements are finalized by now; sqlite3_close refuses to close a connection that
        // still has one.
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A cache of 10,000 records, as the user and share databases hold.
constexpr int kCacheRecords = 10000;
constexpr char kCachePath[] = "/tmp/bench_cache.db";

bool MakeCache() {
    (void)unlink(kCachePath);
    QLIBBDB *db = QLIBCBdbOpen(kCachePath, O_RDWR | O_CREAT, 0);
    if (db == nullptr) return false;
    for (int i = 0; i < kCacheRecords; i++) {
        std::string k = Key(i), v = Value(i);
        (void)QLIBCBdbSet(db, k.data(), static_cast<int>(k.size()), v.data(),
                          static_cast<int>(v.size()));
    }
    return QLIBCBdbClose(db) == 0;
}

// Opens and closes the cache; with forget, as the first open of a process,
// which verifies the file in a child first.
void OpenCache(benchmark::State &state, bool forget) {
    // No return is needed: once the state is skipped, the loop below runs zero times.
    if (!MakeCache()) state.SkipWithError("cache not made");
    for (auto _ : state) {
        if (forget) qlibc::bdb::CheckedFilesReset();
        QLIBBDB *db = QLIBCBdbOpen(kCachePath, O_RDWR, 0);
        if (db == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        (void)QLIBCBdbClose(db);
    }
}

void BM_BdbFirstOpenChecked(benchmark::State &state) {
    OpenCache(state, true);
}

// Every later open of the unchanged file.
void BM_BdbOpenUnchanged(benchmark::State &state) {
    OpenCache(state, false);
}

// The engine's open alone, without any check.
void BM_BdbPlainOpen(benchmark::State &state) {
    if (!MakeCache()) state.SkipWithError("cache not made");
    for (auto _ : state) {
        // With no O_CREAT the mode has no effect, and the null last argument selects the default
        // B-tree settings.
        DB *db = dbopen(kCachePath, O_RDWR, 0666, DB_BTREE, nullptr);
        if (db == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        (void)db->close(db);
    }
}

}  // namespace

BENCHMARK(BM_BdbFirstOpenChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BdbOpenUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BdbPlainOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BdbPutAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePutAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
