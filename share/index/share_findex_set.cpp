#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "share/index/index_internal.h"
#include "share/share/share_internal.h"

namespace {

constexpr char kSqlite[] = "/usr/drav/bin/sqlite3";
constexpr char kSchema[] = "/usr/drav/etc.defaults/fileindex.sql";
constexpr int kPathRoom = 4095;

bool Ran(const qlibc::proc::Args &args, const qlibc::proc::ChildPlan &plan) {
    int status = 0;
    const bool ran = qlibc::proc::Run(args, plan, &status);
    return qlibc::proc::Succeeded(ran, status);
}

// "/bin/rm -rf" of the path and of the path with the suffix; results are not
// looked at, as nothing is left to do when a removal fails.
void RemoveWith(const char *szPath, const char *szSuffix) {
    const std::string side = std::string(szPath) + szSuffix;
    for (const char *p : {szPath, side.c_str()}) {
        (void)Ran({"/bin/rm", "-rf", "--", p}, {});
    }
}

// A new database from the schema: sqlite3 without a shell, the path one word
// of its argument vector and the schema on its standard input, so that no
// character of a share path can run anything.
int Create(const char *szName, const char *szSharePath) {
    char db[kPathRoom] = "";
    if (DRAVShareFIndexDBPathGet(szName, db, sizeof(db)) < 0) return -1;
    (void)unlink(db);
    const char *slash = strrchr(db, '/');
    if (slash == nullptr || slash == db) return -1;
    const std::string dir(db, static_cast<size_t>(slash - db));
    struct stat st = {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        (void)unlink(dir.c_str());
        if (DRAVEAMkdir(1, dir.c_str()) != 0) return -1;
    }
    qlibc::Fd schema(open(kSchema, O_RDONLY | O_CLOEXEC));
    if (!schema.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s", kSchema);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    qlibc::proc::ChildPlan plan;
    plan.inFd = schema.Get();
    if (!Ran({kSqlite, db}, plan)) {
        QLIBC_LOG(LOG_ERR, "Failed to create the file index database %s", db);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    (void)chmod(db, 0777);
    // The indexer learns of the new database; what it answers changes nothing here.
    IndexFIndexAdd(szSharePath, nullptr, DRAV_FINDEX_REINDEX);
    (void)DRAVIndexFIndexNotify(szName, 0);
    return 0;
}

int Remove(const char *szName) {
    (void)DRAVIndexFIndexNotify(szName, 1);
    char path[kPathRoom] = "";
    if (DRAVShareFIndexDBPathGet(szName, path, sizeof(path)) < 0) return -1;
    RemoveWith(path, "-journal");
    if (DRAVShareFIndexQueuePathGet(szName, path, sizeof(path)) < 0) return -1;
    RemoveWith(path, ".tmp");
    return 0;
}

}  // namespace

int DRAVShareFIndexSet(int action, const char *szName) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName")) return -1;
    IndexSupportInit();
    if (IndexIsFileIndexSupported() != 1) return QLIBC_FAIL(DRAV_E_INDEX_UNSUPPORTED);
    DRAVSHARE *raw = nullptr;
    if (DRAVShareGet(szName, &raw) < 0 || raw == nullptr) return -1;
    drav::SharePtr share(raw);
    // External disks are never indexed.
    if (drav::share::OnExternalDisk(share->szPath)) return -1;
    return action == 1 ? Create(szName, share->szPath) : Remove(szName);
}
