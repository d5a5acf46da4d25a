/*
 * Finds a user in a SQLite domain database and hands back the name as stored there. The part
 * before the first backslash selects the table, while the whole name is matched against its rows.
 * The result is 1 for a match, -1 for a bad argument and 0 for every other outcome.
 */
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"
#include "share/share_errors.h"

int DRAVWinsDbCheckDomainUserExist(sqlite3 *pDomainDb, const char *szName, char *szRealName,
                                   int cbRealName) {
    if (!QLIBC_CHECK_ARG(nullptr != pDomainDb, "((void *)0) != pDomainDb") ||
        !QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(nullptr != szRealName, "((void *)0) != szRealName") ||
        !QLIBC_CHECK_ARG(0 < cbRealName, "0 < cbRealName"))
        return -1;
    std::string name(szName, strnlen(szName, 1023));
    size_t slash = name.find('\\');
    if (slash == std::string::npos) return 0;
    // A table name cannot be a bound parameter, so %Q quotes it and doubles embedded quotes. For
    // "DOM\bob" the table is 'DOM' and the bound value stays "DOM\bob".
    qlibc::Owner<char, sqlite3_free> sql(sqlite3_mprintf(
        "SELECT Name FROM %Q WHERE Name=? COLLATE NOCASE", name.substr(0, slash).c_str()));
    if (!sql) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, 0);
    sqlite3_stmt *raw = nullptr;
    // A domain without a table already fails here, before any row is read.
    if (sqlite3_prepare_v2(pDomainDb, sql.get(), -1, &raw, nullptr) != SQLITE_OK) {
        QLIBC_LOG(LOG_ERR, "get table error: %s\n", sqlite3_errmsg(pDomainDb));
        return 0;
    }
    qlibc::Owner<sqlite3_stmt, sqlite3_finalize> stmt(raw);
    // The whole name, domain part included, as the list stores it.
    (void)sqlite3_bind_text(stmt.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return QLIBC_FAIL_AS(drav::share::kErrNoUser, 0);
    if (rc != SQLITE_ROW) {
        QLIBC_LOG(LOG_ERR, "get table error: %s\n", sqlite3_errmsg(pDomainDb));
        return 0;
    }
    // SQLite owns this text and frees it with the statement, so it is copied out before stmt goes.
    const unsigned char *stored = sqlite3_column_text(stmt.get(), 0);
    qlibc::CopyCut(szRealName, cbRealName,
                   stored != nullptr ? reinterpret_cast<const char *>(stored) : "");
    return 1;
}
