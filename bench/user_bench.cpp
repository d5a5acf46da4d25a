// 100,000 local users: the lookup by name through an open user cache
// (DRAVUserDBGet) beside the raw record-database reads it makes and a
// std::unordered_map, the lookup by uid, the whole DRAVUserGet (lock, check
// of the kept cache, read) also beside the lookup between a bare take and
// release of the account lock, and the rebuild of the cache beside
// QLIBCBdbSet of the same records. Writes the account files: run it in the sandbox
// (tests/sandbox --bind-ro SRC --bind-ro BUILD -- bench/user_bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "drav_share.h"

namespace {

constexpr int kUsers = 100000;

std::string Name(int i) {
    char buf[32];
    (void)snprintf(buf, sizeof(buf), "user%06d", i);
    return buf;
}

std::string Upper(int i) {
    char buf[32];
    (void)snprintf(buf, sizeof(buf), "USER%06d", i);
    return buf;
}

std::string PasswdLine(int i) {
    return Name(i) + ":x:" + std::to_string(10000 + i) + ":100:User " + std::to_string(i) +
           ":/var/services/homes/" + Name(i) + ":/bin/sh";
}
std::string ShadowLine(int i) {
    return Name(i) + ":$1$salt$abcdefghijklmnopqrstuv:19000:0:99999:7:::0";
}
std::string MiscLine(int i) {
    return Name(i) + ":0:quota=0";
}

bool WriteAll(const char *path, const std::string &text, mode_t mode) {
    FILE *f = fopen(path, "we");
    if (f == nullptr) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fclose(f) == 0 && ok;
    return ok && chmod(path, mode) == 0;
}

// The account files of 100,000 users, written once.
bool Accounts() {
    static bool done = false;
    if (done) return true;
    std::string passwd = "root:x:0:0::/root:/bin/sh\n", shadow = "root:!:1:0:99999:7:::0\n", misc;
    for (int i = 0; i < kUsers; ++i) {
        passwd += PasswdLine(i) + "\n";
        shadow += ShadowLine(i) + "\n";
        misc += MiscLine(i) + "\n";
    }
    (void)mkdir("/usr/drav", 0755);
    (void)mkdir("/usr/drav/etc", 0755);
    (void)mkdir("/usr/drav/etc/private", 0700);
    done = WriteAll("/etc/passwd", passwd, 0644) && WriteAll("/etc/shadow", shadow, 0600) &&
           WriteAll("/etc/dravuser.conf", misc, 0644) &&
           WriteAll("/etc/dravappprivilege.conf", "", 0644) &&
           WriteAll("/usr/drav/etc/private/smbpasswd", "", 0600) && DRAVUserDBRebuild() == 0;
    return done;
}

void BM_UserDBGetByName(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    DRAVUSER *pUser = nullptr;
    int i = 0;
    for (auto _ : state) {
        std::string upper = Upper(i++ % kUsers);
        if (DRAVUserDBGet(pDB, upper.c_str(), &pUser) != 0) return state.SkipWithError("get");
        benchmark::DoNotOptimize(pUser->uid);
    }
    DRAVUserFree(pUser);
    DRAVUserDBClose(pDB);
}
BENCHMARK(BM_UserDBGetByName);

// The three reads DRAVUserDBGet makes: name, shadow and misc records.
void BM_RawBdbReadsOfALookup(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    void *pData = nullptr;
    int cbData = 0, i = 0;
    for (auto _ : state) {
        std::string upper = Upper(i++ % kUsers);
        for (QLIBBDB *db : {pDB->pName, pDB->pShadow, pDB->pMisc})
            if (QLIBCBdbGet(db, upper.c_str(), static_cast<int>(upper.size()) + 1, &pData,
                            &cbData) != 0)
                return state.SkipWithError("get");
        benchmark::DoNotOptimize(pData);
    }
    QLIBCBdbFree(pData);
    DRAVUserDBClose(pDB);
}
BENCHMARK(BM_RawBdbReadsOfALookup);

void BM_UnorderedMap(benchmark::State &state) {
    std::unordered_map<std::string, std::string> users;
    for (int i = 0; i < kUsers; ++i) users.emplace(Upper(i), PasswdLine(i));
    int i = 0;
    for (auto _ : state) {
        auto it = users.find(Upper(i++ % kUsers));
        benchmark::DoNotOptimize(it->second.data());
    }
}
BENCHMARK(BM_UnorderedMap);

void BM_UserGetByUid(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAVUSER *pUser = nullptr;
    int i = 0;
    for (auto _ : state) {
        if (DRAVUserGetByUid(10000 + (i++ % kUsers), &pUser) != 0)
            return state.SkipWithError("uid");
        benchmark::DoNotOptimize(pUser->uid);
    }
    DRAVUserFree(pUser);
}
BENCHMARK(BM_UserGetByUid);

// The reads of a uid lookup on an open cache: the uid index, then the three of a name lookup.
void BM_RawBdbReadsOfAUidLookup(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    void *pName = nullptr, *pData = nullptr;
    int cbName = 0, cbData = 0, i = 0;
    for (auto _ : state) {
        char key[17];
        (void)snprintf(key, sizeof(key), "%016u", 10000 + (i++ % kUsers));
        if (QLIBCBdbGet(pDB->pUid, key, sizeof(key), &pName, &cbName) != 0)
            return state.SkipWithError("uid");
        for (QLIBBDB *db : {pDB->pName, pDB->pShadow, pDB->pMisc})
            if (QLIBCBdbGet(db, pName, cbName, &pData, &cbData) != 0)
                return state.SkipWithError("get");
        benchmark::DoNotOptimize(pData);
    }
    QLIBCBdbFree(pName);
    QLIBCBdbFree(pData);
    DRAVUserDBClose(pDB);
}
BENCHMARK(BM_RawBdbReadsOfAUidLookup);

// The steps of a uid lookup once the cache is open: the uid index, then the
// name lookup. false when either fails.
bool UidLookup(DRAV_USER_DB *pDB, int i, void **ppName, int *pcbName, DRAVUSER **ppUser) {
    char key[17];
    (void)snprintf(key, sizeof(key), "%016u", 10000 + (i % kUsers));
    return QLIBCBdbGet(pDB->pUid, key, sizeof(key), ppName, pcbName) == 0 &&
           DRAVUserDBGet(pDB, static_cast<char *>(*ppName), ppUser) == 0;
}

void BM_UidLookupOnOpenCache(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    DRAVUSER *pUser = nullptr;
    void *pName = nullptr;
    int cbName = 0, i = 0;
    for (auto _ : state) {
        if (!UidLookup(pDB, i++, &pName, &cbName, &pUser)) return state.SkipWithError("uid");
        benchmark::DoNotOptimize(pUser->uid);
    }
    QLIBCBdbFree(pName);
    DRAVUserFree(pUser);
    DRAVUserDBClose(pDB);
}
BENCHMARK(BM_UidLookupOnOpenCache);

// The least a lookup can cost that takes the account lock as every query
// takes it: the lookup on an open cache between a bare flock of the lock
// file, shared, and its release. On a machine where a system call is dear,
// the two calls alone can cost more than the lookup itself.
void BM_LookupBetweenBareFlocks(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    const int fd = open("/tmp/lock/lock_pw", O_RDONLY | O_CLOEXEC);
    if (pDB == nullptr || fd < 0) return state.SkipWithError("open");
    DRAVUSER *pUser = nullptr;
    int i = 0;
    for (auto _ : state) {
        std::string upper = Upper(i++ % kUsers);
        if (flock(fd, LOCK_SH | LOCK_NB) != 0) return state.SkipWithError("flock");
        if (DRAVUserDBGet(pDB, upper.c_str(), &pUser) != 0) return state.SkipWithError("get");
        (void)flock(fd, LOCK_UN);
        benchmark::DoNotOptimize(pUser->uid);
    }
    (void)close(fd);
    DRAVUserFree(pUser);
    DRAVUserDBClose(pDB);
}
BENCHMARK(BM_LookupBetweenBareFlocks);

// The same for a uid lookup: the uid index and the name lookup between the
// two calls.
void BM_UidLookupBetweenBareFlocks(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAV_USER_DB *pDB = DRAVUserDBOpen();
    const int fd = open("/tmp/lock/lock_pw", O_RDONLY | O_CLOEXEC);
    if (pDB == nullptr || fd < 0) return state.SkipWithError("open");
    DRAVUSER *pUser = nullptr;
    void *pName = nullptr;
    int cbName = 0, i = 0;
    for (auto _ : state) {
        if (flock(fd, LOCK_SH | LOCK_NB) != 0) return state.SkipWithError("flock");
        if (!UidLookup(pDB, i++, &pName, &cbName, &pUser)) return state.SkipWithError("uid");
        (void)flock(fd, LOCK_UN);
        benchmark::DoNotOptimize(pUser->uid);
    }
    (void)close(fd);
    QLIBCBdbFree(pName);
    DRAVUserFree(pUser);
    DRAVUserDBClose(pDB);
}
BENCHMARK(BM_UidLookupBetweenBareFlocks);

void BM_UserGetWhole(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    DRAVUSER *pUser = nullptr;
    int i = 0;
    for (auto _ : state) {
        if (DRAVUserGet(Name(i++ % kUsers).c_str(), &pUser) != 0) return state.SkipWithError("get");
        benchmark::DoNotOptimize(pUser->uid);
    }
    DRAVUserFree(pUser);
}
BENCHMARK(BM_UserGetWhole);

void BM_Rebuild(benchmark::State &state) {
    if (!Accounts()) return state.SkipWithError("no accounts");
    for (auto _ : state)
        if (DRAVUserDBRebuild() != 0) return state.SkipWithError("rebuild");
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The records a rebuild writes (name, uid, shadow and misc of every user),
// put straight into four fresh files.
void BM_BdbSetSameRecords(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<QLIBBDB *> dbs;
        for (const char *p : {"/tmp/b.name", "/tmp/b.uid", "/tmp/b.shadow", "/tmp/b.misc"}) {
            (void)unlink(p);
            dbs.push_back(QLIBCBdbOpen(p, O_RDWR | O_CREAT, strcmp(p, "/tmp/b.uid") == 0));
        }
        for (int i = 0; i < kUsers; ++i) {
            std::string upper = Upper(i), pw = PasswdLine(i), sp = ShadowLine(i), mi = MiscLine(i);
            char key[17];
            (void)snprintf(key, sizeof(key), "%016u", 10000 + i);
            int cbUpper = static_cast<int>(upper.size()) + 1;
            (void)QLIBCBdbSet(dbs[0], upper.c_str(), cbUpper, pw.c_str(),
                              static_cast<int>(pw.size()) + 1);
            (void)QLIBCBdbSet(dbs[1], key, sizeof(key), upper.c_str(), cbUpper);
            (void)QLIBCBdbSet(dbs[2], upper.c_str(), cbUpper, sp.c_str(),
                              static_cast<int>(sp.size()) + 1);
            (void)QLIBCBdbSet(dbs[3], upper.c_str(), cbUpper, mi.c_str(),
                              static_cast<int>(mi.size()) + 1);
        }
        for (QLIBBDB *db : dbs) (void)QLIBCBdbClose(db);
    }
}
BENCHMARK(BM_BdbSetSameRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    return bench::RunWithRatios(argc, argv, "100,000 users: time against the baseline",
                                {{"BM_UserGetWhole", "BM_UserDBGetByName"},
                                 {"BM_UserGetByUid", "BM_UidLookupOnOpenCache"},
                                 {"BM_UserGetWhole", "BM_LookupBetweenBareFlocks"},
                                 {"BM_UserGetByUid", "BM_UidLookupBetweenBareFlocks"},
                                 {"BM_LookupBetweenBareFlocks", "BM_UserDBGetByName"},
                                 {"BM_UserDBGetByName", "BM_RawBdbReadsOfALookup"},
                                 {"BM_Rebuild/iterations:3", "BM_BdbSetSameRecords/iterations:3"}});
}
