/*
 * Builds the SQLite database of domain users or groups from the list files, one table for each
 * domain. DRAVWinDomainDBBuild makes a temporary file and Build fills it through AddDomain, then
 * renames it over the database in place. Readers therefore see the old database or the complete
 * new one, and a failure at any step leaves the old one as it was.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "service/win/win_domain_lists.h"

namespace {

using SqlText = qlibc::Owner<char, sqlite3_free>;
using Statement = qlibc::Owner<sqlite3_stmt, sqlite3_finalize>;

// A null statement, which sqlite3_mprintf gives when memory runs out, fails here like an SQL
// error, so callers may pass its result unchecked.
bool Exec(sqlite3 *db, const char *szSql) {
    char *szErr = nullptr;
    if (szSql != nullptr && sqlite3_exec(db, szSql, nullptr, nullptr, &szErr) == SQLITE_OK)
        return true;
    QLIBC_LOG(LOG_ERR, "SQL error: %s", szErr != nullptr ? szErr : sqlite3_errmsg(db));
    sqlite3_free(szErr);
    return false;
}

// One domain's table from its list file: every line less its two-byte line
// end, the names bound to one prepared insert.
bool AddDomain(sqlite3 *db, const char *szDomain, const char *szList) {
    // %Q puts the name in quotes and doubles the quotes inside it, so a domain name with an
    // apostrophe still makes one valid table name.
    SqlText create(sqlite3_mprintf(
        "CREATE TABLE %Q(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);", szDomain));
    SqlText insert(sqlite3_mprintf("INSERT INTO %Q ('Id', 'Name') VALUES (null, ?);", szDomain));
    // Room for a name of 128 bytes, "_Index" and the final NUL: 128 + 6 + 1 = 135.
    char szIndexName[135];
    (void)snprintf(szIndexName, sizeof(szIndexName), "%s_Index", szDomain);
    SqlText index(sqlite3_mprintf("CREATE INDEX %Q on %Q('Name');", szIndexName, szDomain));
    if (!insert) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    // One transaction for the whole table: without it SQLite would commit, and sync to disk, once
    // per name.
    if (!Exec(db, "BEGIN TRANSACTION;") || !Exec(db, create.get())) return false;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, insert.get(), -1, &raw, nullptr) != SQLITE_OK) {
        QLIBC_LOG(LOG_ERR, "SQL error: %s", sqlite3_errmsg(db));
        return false;
    }
    Statement stmt(raw);
    bool failed = false;
    int rc = qlibc::file::ReadLines(szList, [&](std::string_view line) {
        if (line.empty()) return qlibc::file::Visit::kNext;
        // A line of five bytes gives a name of three; one of two bytes or less gives an empty name
        // and is skipped.
        std::string_view name = line.substr(0, line.size() >= 2 ? line.size() - 2 : 0);
        if (name.empty()) return qlibc::file::Visit::kNext;
        (void)sqlite3_reset(stmt.get());
        // The statement has to be reset before it is bound again. SQLITE_TRANSIENT makes SQLite
        // copy the name, which is a view into the reader's line.
        if (sqlite3_bind_text(stmt.get(), 1, name.data(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(stmt.get()) != SQLITE_DONE) {
            QLIBC_LOG(LOG_ERR, "SQL error: %s", sqlite3_errmsg(db));
            failed = true;
            return qlibc::file::Visit::kFail;
        }
        return qlibc::file::Visit::kNext;
    });
    // An insert that failed is already logged, and must not be reported as a list that could not
    // be opened.
    if (failed) return false;
    if (rc != 0) return QLIBC_FAIL_AS(QLIBC_E_OPEN, false);
    // The index comes after the rows, which is cheaper than updating it at each insert.
    return Exec(db, index.get()) && Exec(db, "COMMIT;");
}

int Build(const drav::win::ListKind &kind, const std::string &newDb) {
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open(newDb.c_str(), &raw);
    // Owned before the result is looked at: SQLite usually hands out a handle even when the open
    // fails, and it must be closed.
    qlibc::Owner<sqlite3, sqlite3_close> db(raw);
    if (rc != SQLITE_OK) {
        QLIBC_LOG(LOG_ERR, "Can't open database: %s", sqlite3_errmsg(raw));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    qlibc::SzListPtr domains(QLIBCSzListAlloc(1024));
    // Every build covers the whole domain list, so after a refresh of one domain the other tables
    // are made again from their existing list files.
    if (!domains || DRAVWinTrustDomainListGet(qlibc::InOut(domains)) != 0) return -1;
    for (int i = 0; i < domains->nItem; ++i) {
        const char *szDomain = QLIBCSzListGet(domains.get(), i);
        if (!drav::win::UsableDomainName(szDomain)) continue;
        // The builder writes the list under the name upper-cased.
        char szUpper[128];
        if (QLIBCUnicodeUTF8StrUpper(szDomain, szUpper, sizeof(szUpper)) < 0) return -1;
        std::string list = std::string(kind.szListBase) + "." + szUpper;
        if (!AddDomain(db.get(), szDomain, list.c_str())) return -1;
    }
    // Closed before the rename, so that SQLite is done with the file and its journal while they
    // still have the temporary name.
    db.reset();
    if (rename(newDb.c_str(), kind.szDb) != 0) {
        QLIBC_LOG(LOG_ERR, "fail mv %s %s", newDb.c_str(), kind.szDb);
        return QLIBC_FAIL(QLIBC_E_RENAME);
    }
    return 0;
}

}  // namespace

int DRAVWinDomainDBBuild(int type) {
    const drav::win::ListKind *kind = drav::win::KindOf(type);
    if (kind == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Built under a temporary of the maker's beside the database (the engine
    // opens the empty file as a new database), held until it is renamed:
    // what a killed build left goes with the next one.
    std::string newDb;
    const qlibc::Fd hold(
        qlibc::file::MakeTemp((std::string(kind->szDb) + ".XXXXXX").c_str(), &newDb));
    if (!hold.Ok()) {
        QLIBC_LOG(LOG_ERR, "Can't open database: %m");
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // SQLite names its rollback journal after the database file, here the temporary.
    std::string journal = newDb + "-journal";
    int rc = Build(*kind, newDb);
    if (QLIBCFileIsRegular(journal.c_str()) == 1) (void)unlink(journal.c_str());
    if (rc != 0) (void)unlink(newDb.c_str());
    return rc;
}
