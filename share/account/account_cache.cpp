// The engine's header first, for the descriptor of an open cache file.
#include <db_185.h>

#include <sys/eventfd.h>

#include <cstdint>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/pause.h"
#include "core/cxx/paths.h"
#include "drav/inside.h"
#include "share/account/account_cache.h"

namespace drav::account {
namespace {

// Beside the sync time: the rest of what tells the source's version. An
// internal key ('#'), which every enumeration skips.
constexpr char kStampKey[] = "#DRAV@SYNC@STAT";

// The change time is the kernel's: a writer can put the modification time
// back (a restore, touch -r, an editor that keeps times), never it.
struct Stamp {
    int64_t sec, nsec, size, ino, dev, csec, cnsec;
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const struct stat &st) {
    return {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
            static_cast<int64_t>(st.st_size),        static_cast<int64_t>(st.st_ino),
            static_cast<int64_t>(st.st_dev),         static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

long long NsOf(const struct timespec &t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A change time this far past the clock's tick was stamped before the clock
// was set back: every later change has another, and it is not waited for.
constexpr long long kFarAheadNs = 100 * 1000000LL;
// Ticks waited out for a source that keeps changing.
constexpr int kTickRounds = 4;

}  // namespace

int SyncStampSet(QLIBBDB *pDB, const struct stat &source, bool sure) {
    if (QLIBCBdbConfSyncTimeSet(pDB, static_cast<int>(source.st_mtime)) != 0) return -1;
    if (!sure) {
        // No stamp: the cache counts as changed at the next check.
        if (QLIBCBdbDelete(pDB, kStampKey, sizeof(kStampKey)) == 0 ||
            QLIBCErrGet() == QLIBC_E_NOTFOUND)
            return 0;
        return -1;
    }
    const Stamp stamp = StampOf(source);
    return QLIBCBdbSet(pDB, kStampKey, sizeof(kStampKey), &stamp, sizeof(stamp));
}

int SourceChanged(QLIBBDB *pDB, const struct stat &source) {
    int r = QLIBCBdbIsNeedToRebuild(pDB, static_cast<int>(source.st_mtime));
    if (r != 0) return r;
    void *pData = nullptr;
    int cbData = 0;
    if (QLIBCBdbGet(pDB, kStampKey, sizeof(kStampKey), &pData, &cbData) != 0) {
        QLIBCBdbFree(pData);
        return QLIBCErrGet() == QLIBC_E_NOTFOUND ? 1 : -1;
    }
    // A record of another size is no stamp of this build: changed.
    bool same = cbData == static_cast<int>(sizeof(Stamp));
    if (same) {
        Stamp stored;
        memcpy(&stored, pData, sizeof(stored));
        same = stored == StampOf(source);
    }
    QLIBCBdbFree(pData);
    return same ? 0 : 1;
}

bool SameStamp(const struct stat &a, const struct stat &b) {
    return StampOf(a) == StampOf(b);
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

int SureStat(int fd, struct stat *pSt) {
    struct timespec res = {0, 0};
    if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) res = {0, 10000000};
    for (int round = 0; round < kTickRounds; ++round) {
        // The tick first: a change after it is stamped at it or later.
        struct timespec tick;
        if (clock_gettime(CLOCK_REALTIME_COARSE, &tick) != 0 || fstat(fd, pSt) != 0) return -1;
        const long long ahead = NsOf(pSt->st_ctim) - NsOf(tick);
        if (ahead < 0 || ahead > kFarAheadNs) return 1;
        qlibc::PauseUs(static_cast<unsigned long>((ahead + NsOf(res)) / 1000 + 1));
    }
    return 0;
}

bool SourceReads::Begin(const char *szPath, int fd) {
    begun_.path = szPath;
    const int sure = SureStat(fd, &begun_.st);
    begun_.sure = sure == 1;
    return sure >= 0;
}

bool SourceReads::End(const char *szPath, int fd) {
    struct stat after;
    if (begun_.path != szPath || fstat(fd, &after) != 0) return false;
    begun_.steady = SameStamp(begun_.st, after);
    for (Noted &n : noted_)
        if (n.path == szPath) {
            // Read again (a second pass over the same source): the same file.
            n.steady = n.steady && begun_.steady && SameStamp(n.st, begun_.st);
            n.sure = n.sure && begun_.sure;
            return true;
        }
    noted_.push_back(begun_);
    return true;
}

bool SourceReads::Steady() const {
    for (const Noted &n : noted_)
        if (!n.steady) return false;
    return true;
}

const struct stat *SourceReads::Of(const char *szPath, bool *pSure) const {
    for (const Noted &n : noted_)
        if (n.path == szPath) {
            if (pSure != nullptr) *pSure = n.sure && n.steady;
            return &n.st;
        }
    return nullptr;
}

namespace {
unsigned long g_shortages = 0;
}  // namespace

bool OutOfDescriptors() {
    // A descriptor of no file, asked for only to learn whether one is free.
    const qlibc::Fd probe(eventfd(0, EFD_CLOEXEC));
    const bool none = !probe.Ok() && (errno == EMFILE || errno == ENFILE);
    if (none) ++g_shortages;
    return none;
}

unsigned long DescriptorShortages() {
    return g_shortages;
}

bool OlderThan(const struct stat &st, const struct timespec &before) {
    return st.st_mtim.tv_sec < before.tv_sec ||
           (st.st_mtim.tv_sec == before.tv_sec && st.st_mtim.tv_nsec < before.tv_nsec);
}

int HeldFileStat(QLIBBDB *pDB, struct stat *pSt) {
    if (pDB == nullptr || pDB->db == nullptr) return -1;
    return fstat(pDB->db->fd(pDB->db), pSt);
}

namespace {
// Every kept cache of the library, for ForgetAll.
KeptCacheBase *g_keptCaches = nullptr;
}  // namespace

KeptCacheBase::KeptCacheBase() : next_(g_keptCaches) {
    g_keptCaches = this;
}

void KeptCacheBase::ForgetAll() {
    for (KeptCacheBase *k = g_keptCaches; k != nullptr; k = k->next_) k->Forget();
}

void ResetKeptCaches() {
    KeptCacheBase::ForgetAll();
}

int SyncToDisk(QLIBBDB *pDB, std::source_location where) {
    if (pDB == nullptr || pDB->db == nullptr) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return -1;
    }
    if (pDB->db->sync(pDB->db, 0) == 0) return 0;
    qlibc::LogAt(where, LOG_ERR, "errno=%d/%m, db->sync failed.", errno);
    qlibc::ErrAt(QLIBC_E_WRITE, where);
    return -1;
}

void RemoveDeadRebuilds(const char *szTempBase, std::span<const std::string> suffixes) {
    const qlibc::PathCut cut = qlibc::CutLast(szTempBase);
    const std::string prefix = std::string(cut.name) + ".";
    // The engine writes a file through one of its own beside it ("__db.<name>").
    constexpr std::string_view kEngine = "__db.";
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        std::string_view name = m.name;
        if (name.starts_with(kEngine)) name.remove_prefix(kEngine.size());
        if (!name.starts_with(prefix)) return false;
        name.remove_prefix(prefix.size());
        size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
        if (digits == 0 || digits > 9) return false;
        bool ours = false;
        for (const std::string &suffix : suffixes) ours = ours || name.substr(digits) == suffix;
        const pid_t pid = static_cast<pid_t>(atol(std::string(name.substr(0, digits)).c_str()));
        if (!ours || pid <= 1 || pid == getpid() || QLIBCProcIsPidAlive(pid) != 0) return false;
        (void)unlinkat(m.dir, m.name, 0);
        return false;
    };
    (void)qlibc::dirs::EachEntryInRootDir(cut.parent, each);
}

QLIBBDB *OpenCacheFile(const std::string &path, bool dup, bool secret, int flags) {
    qlibc::RootEuid root(secret);
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), flags, dup ? 1 : 0);
    if (db == nullptr && QLIBCErrGet() == QLIBC_E_ACCESS && !(flags & O_CREAT))
        db = QLIBCBdbOpen(path.c_str(), O_RDONLY, dup ? 1 : 0);
    // Hashes and shadow lines: root only, whatever the record database makes.
    if (db != nullptr && secret && geteuid() == 0) (void)fchmod(db->db->fd(db->db), 0600);
    return db;
}

int StoredName(QLIBBDB *pNames, const char *szUpperName, int cbName, char *szOut, int cbOut,
               int notFound, std::source_location where) {
    void *pData = nullptr;
    int cbData = 0;
    if (QLIBCBdbGet(pNames, szUpperName, cbName + 1, &pData, &cbData) != 0) {
        QLIBCBdbFree(pData);
        qlibc::ErrAt(notFound, where);
        return 0;
    }
    int rc = 1;
    if (szOut != nullptr) {
        const char *value = static_cast<const char *>(pData);
        const void *colon = memchr(value, ':', static_cast<size_t>(cbData));
        size_t n =
            colon != nullptr ? static_cast<size_t>(static_cast<const char *>(colon) - value) : 0;
        if (colon == nullptr) {
            szOut[0] = '\0';
            qlibc::ErrAt(QLIBC_E_BADTEXT, where);
            rc = 0;
        } else if (n + 1 > static_cast<size_t>(cbOut)) {
            rc = 0;
        } else {
            memcpy(szOut, value, n);
            szOut[n] = '\0';
        }
    }
    QLIBCBdbFree(pData);
    return rc;
}

}  // namespace drav::account
