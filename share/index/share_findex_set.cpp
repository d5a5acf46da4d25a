#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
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

// Every file of the index lies in the share's side-file folder, mode 0777:
// whoever can plant a link there must not lead root's creation, mode or
// removal anywhere else, so the folder is entered from "/" without following
// a link (qlibc::dirs) and each file made or removed through its descriptor.

// The entry and the entry with the suffix removed as "rm -rf" does, through
// the walked directory; results are not looked at, as nothing is left to do
// when a removal fails (a link on the way leaves everything where it leads).
void RemoveWith(const char *szPath, const char *szSuffix) {
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenParent(szPath, &place)) return;
    (void)qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str());
    (void)qlibc::dirs::RemoveTree(place.dir.Get(), (place.name + szSuffix).c_str());
}

// The database's directory, made (with its parent) when something else is
// there; a file in its place is removed first, a link by DRAVEAMkdir.
bool OpenDbDir(const char *szDb, qlibc::dirs::Place *pPlace) {
    if (qlibc::dirs::OpenParent(szDb, pPlace)) return true;
    const std::string_view parent = qlibc::CutLast(szDb).parent;
    if (parent.empty() || parent == "/") return false;
    const std::string dir(parent);
    qlibc::dirs::Place place;
    if (qlibc::dirs::OpenParent(dir.c_str(), &place) &&
        qlibc::dirs::KindAt(place.dir.Get(), place.name.c_str()) == qlibc::dirs::Kind::kOther)
        (void)unlinkat(place.dir.Get(), place.name.c_str(), 0);
    if (DRAVEAMkdir(1, dir.c_str()) != 0) return false;
    if (qlibc::dirs::OpenParent(szDb, pPlace)) return true;
    QLIBC_LOG(LOG_ERR, "Failed to enter the directory of %s", szDb);
    (void)QLIBC_FAIL(DRAV_E_MKDIR);
    return false;
}

// sqlite3 builds the database in a folder of root's own, without a shell:
// the path one word of its argument vector, the schema on its standard input.
// It opens every file it writes (the database, its journal) by path, so it
// never works in the side-file folder, where a link could be swapped in.
bool Build(const std::string &db) {
    qlibc::Fd schema(open(kSchema, O_RDONLY | O_CLOEXEC));
    if (!schema.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s", kSchema);
        (void)QLIBC_FAIL(QLIBC_E_OPEN);
        return false;
    }
    qlibc::proc::ChildPlan plan;
    plan.inFd = schema.Get();
    if (!Ran({kSqlite, db}, plan)) {
        QLIBC_LOG(LOG_ERR, "Failed to create the file index database %s", db.c_str());
        (void)QLIBC_FAIL(QLIBC_E_CHILD);
        return false;
    }
    return true;
}

// The built database's bytes put in place as the entry name of dir, mode
// 0777: a new file made beside it (O_EXCL, never through a link) and renamed
// over whatever has the name, so that nothing a link leads to is written.
bool Install(const std::string &built, int dir, const std::string &name) {
    std::string bytes;
    if (qlibc::file::ReadWhole(built.c_str(), &bytes, {.noLink = true, .regularOnly = true}) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to read the new database %s", built.c_str());
        (void)QLIBC_FAIL(QLIBC_E_READ);
        return false;
    }
    // A temporary of the maker's beside it: what a killed install left goes
    // with the next one.
    std::string temp;
    qlibc::Fd fd(qlibc::file::MakeTempAt(dir, (name + ".XXXXXX").c_str(), &temp));
    const bool written = fd.Ok() && qlibc::WriteAll(fd.Get(), bytes.data(), bytes.size()) &&
                         fchmod(fd.Get(), 0777) == 0 && fsync(fd.Get()) == 0;
    // The old database's journal goes just before the new one takes its
    // place: left beside it, the next reader would roll it into the new one.
    if (written) (void)qlibc::dirs::RemoveTree(dir, (name + "-journal").c_str());
    if (written && renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return true;
    QLIBC_LOG(LOG_ERR, "Failed to put the file index database %s in place (%m)", name.c_str());
    if (fd.Ok()) (void)unlinkat(dir, temp.c_str(), 0);
    (void)QLIBC_FAIL(QLIBC_E_WRITE);
    return false;
}

// A new database from the schema, built aside and renamed over the old one:
// a build killed at any moment leaves the old database or the new one.
int Create(const char *szName, const char *szSharePath) {
    char db[kPathRoom] = "";
    if (DRAVShareFIndexDBPathGet(szName, db, sizeof(db)) < 0) return -1;
    qlibc::dirs::Place place;
    if (!OpenDbDir(db, &place)) return -1;
    // /tmp is every account's: the build folder is made there only through
    // root's way to it, new and root's alone (0700); a build killed on its way
    // leaves it to the next build's maker, which removes it once its lock is free.
    std::string folder;
    const qlibc::Fd checked(qlibc::file::MakeTempDir("/tmp/fileindexdb.XXXXXX", &folder));
    if (!checked.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to make a folder for the new database (%m)");
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    const std::string built = folder + "/" + place.name;
    const bool made = Build(built) && Install(built, place.dir.Get(), place.name);
    // Removed while its lock is held, through root's way to /tmp.
    const qlibc::Fd tmp(qlibc::dirs::OpenRootDir("/tmp"));
    if (tmp.Ok())
        (void)qlibc::dirs::RemoveTree(tmp.Get(), std::string(qlibc::CutLast(folder).name).c_str());
    if (!made) return -1;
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
