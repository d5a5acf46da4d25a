/*
 * Rebuilds the user cache databases from the account source files. Build runs the steps in a fixed
 * order, and a failing step ends it with -1, except for the directory accounts, whose failure is
 * only logged. The steps that read local files share one SourceReads, from which the last step
 * takes the stamps, so a stamp belongs to the content that was cached.
 */
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <algorithm>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "share/user/user_db_build.h"

namespace drav::user {
namespace {

constexpr char kUidMark[] = "#$_@UID__INDEX@_$";

// A line as stored: the newline replaced by a NUL, the length as read.
std::string Stored(std::string_view line) {
    // "bob:x" with its newline is six bytes and stays six, the last one now a NUL; a final line
    // without a newline gets no NUL.
    std::string value(qlibc::WithoutNewline(line));
    value.resize(line.size());  // the newline's place, when there was one, a NUL
    return value;
}

int UserDBPasswdBuild(DRAV_USER_DB *pDB, account::SourceReads *reads) {
    if (pDB->pName == nullptr || pDB->pUid == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The callback can only stop the read, so the code it wants recorded waits here until Lines
    // has returned.
    int code = 0;
    int rc = reads->Lines(kPasswd, [&](std::string_view raw) {
        if (!raw.empty() && raw[0] == '#') return qlibc::file::Visit::kNext;
        std::string line(qlibc::WithoutNewline(raw));
        // Three colons are needed: "bob:x:1026:100" is taken, while "bob:x:1026" is skipped
        // without failing the build.
        if (std::count(line.begin(), line.end(), ':') < 3) return qlibc::file::Visit::kNext;
        char szUpper[493];
        std::string name = line.substr(0, line.find(':'));
        if (!UpperName(name.c_str(), szUpper, sizeof(szUpper))) {
            code = QLIBC_E_UNICODE;
            return qlibc::file::Visit::kFail;
        }
        unsigned uid = 0;
        if (!ParseId(FieldOf(line, 2), &uid)) {
            code = QLIBC_E_BADTEXT;
            return qlibc::file::Visit::kFail;
        }
        std::string value = Stored(raw);
        // Padding to sixteen digits makes byte order agree with number order, which LargestIdKey
        // needs: 1026 becomes 0000000000001026.
        char szKey[17];
        (void)snprintf(szKey, sizeof(szKey), "%016u", uid);
        if (QLIBCBdbSet(pDB->pName, szUpper, static_cast<int>(strlen(szUpper)) + 1, value.data(),
                        static_cast<int>(value.size())) != 0 ||
            QLIBCBdbSet(pDB->pUid, szKey, sizeof(szKey), szUpper,
                        static_cast<int>(strlen(szUpper)) + 1) != 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCBdbSet() failed! draverr=0x%04X", QLIBCErrGet());
            return qlibc::file::Visit::kFail;
        }
        return qlibc::file::Visit::kNext;
    });
    if (code != 0) return QLIBC_FAIL(code);
    // The database call that failed has left its own error, so no code is recorded over it.
    if (rc == qlibc::file::kVisitFailed) return -1;
    if (rc == QLIBC_E_READ) QLIBC_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
    if (rc != 0) return QLIBC_FAIL(rc);
    return 0;
}

// Must run after the passwd step, which fills the uid index that the fallback reads.
int UserDBNextUidBuild(DRAV_USER_DB *pDB, account::SourceReads *reads) {
    if (pDB->pUid == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Lies outside the accepted range, so a file without a mark takes the fallback.
    long mark = LONG_MIN;
    int rc = MarkNumber(kUserConf, kUidMark, &mark, reads);
    if (rc != 0) return QLIBC_FAIL(rc);
    int next = 0;
    // A mark of 1024 or 5120 is used as it stands; 1023 or 5121 gives way to the largest uid in
    // the index.
    if (mark >= 1024 && mark <= 5120) {
        next = static_cast<int>(mark);
    } else if (LargestIdKey(pDB->pUid, &next) != 0) {
        return -1;
    }
    // The length 12 leaves out the NUL. In byte order '#' comes before the digits, so this record
    // does not become the last one that LargestIdKey reads.
    if (QLIBCBdbSet(pDB->pUid, "#CURRENT_UID", 12, &next, sizeof(next)) != 0)
        return QLIBC_FAIL(QLIBC_E_DBPUT);
    return 0;
}

// Stores each line's decoded items as a sorted list under its first field. A line whose items
// cannot be decoded or collected is left out, and the build goes on.
int UserDBAppPrivBuild(DRAV_USER_DB *pDB, account::SourceReads *reads) {
    if (pDB->pAppPrivilege == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int rc = reads->Lines(kAppPriv, [&](std::string_view raw) {
        if (!raw.empty() && raw[0] == '#') return qlibc::file::Visit::kNext;
        const std::vector<std::string_view> fields = qlibc::Split(qlibc::WithoutNewline(raw), ':');
        qlibc::SzListPtr items(QLIBCSzListAlloc(512));
        if (!items) return qlibc::file::Visit::kNext;
        // Field 0 is the key, so the items begin at 1.
        for (size_t i = 1; i < fields.size(); ++i) {
            const std::string field(fields[i]);
            std::string decoded(field.size() + 1, '\0');
            if (QLIBCStrDecodeColon(field.c_str(), decoded.data(),
                                    static_cast<int>(decoded.size())) < 0)
                return qlibc::file::Visit::kNext;
            if (QLIBCSzListPush(qlibc::InOut(items), decoded.c_str()) < 0)
                return qlibc::file::Visit::kNext;
        }
        (void)QLIBCSzListSort(items.get(), QLIBC_SZLIST_SORT_BYTE);
        (void)QLIBCListDBSetEx(pDB->pAppPrivilege, std::string(fields[0]).c_str(), items.get(), 0);
        return qlibc::file::Visit::kNext;
    });
    if (rc != 0) return QLIBC_FAIL(rc);
    return 0;
}

// Each source's stamp as the build read it, not as the path shows it now.
int UserDbConfSyncTimeSet(DRAV_USER_DB *pDB, const account::SourceReads &reads) {
    // Every handle is checked before the first stamp is written, so a null one leaves them all as
    // they were.
    for (const account::CacheFile<DRAV_USER_DB> &f : kUserCache.files)
        if (pDB->*(f.handle) == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return SyncStampsSet({{kPasswd, {pDB->pName, pDB->pUid}},
                          {kShadow, {pDB->pShadow}},
                          {kUserConf, {pDB->pMisc}},
                          {kSmbPasswd, {pDB->pSmb}},
                          {kAppPriv, {pDB->pAppPrivilege}}},
                         reads, QLIBC_E_FSTAT);
}

}  // namespace
}  // namespace drav::user

int DRAVUserDBBuild(DRAV_USER_DB *pDB) {
    drav::account::SourceReads reads;
    return drav::user::Build(pDB, &reads);
}

int drav::user::Build(DRAV_USER_DB *pDB, account::SourceReads *reads) {
    if (pDB == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Stays in force until the function returns, on whichever path.
    qlibc::RootEuid root;
    if (UserDBPasswdBuild(pDB, reads) != 0) {
        QLIBC_LOG(LOG_ERR, "UserDBPasswdBuild() failed! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    if (UserDBNextUidBuild(pDB, reads) != 0) {
        QLIBC_LOG(LOG_ERR, "UserDBNextUidBuild() failed! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    // Directory accounts go into the name database only, with -1 for both ids. A failure here does
    // not stop the local accounts from being cached.
    if (LdapBuild(pDB->pName, kLdapUsers, "%s:x:-1:-1:::", 984, "LDAP user build nothing", "") !=
        0) {
        QLIBC_LOG(LOG_ERR, "UserDBLDAPBuild() failed! DravErr=" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        LogLdapEvent();
    }
    struct {
        const char *szPath;
        QLIBBDB *db;
    } lines[] = {{kShadow, pDB->pShadow}, {kUserConf, pDB->pMisc}, {kSmbPasswd, pDB->pSmb}};
    // LineBuild refuses a null handle itself, so none is checked here.
    for (const auto &l : lines)
        if (LineBuild(l.db, l.szPath, ":", 492, "user", reads) != 0) {
            QLIBC_LOG(LOG_ERR, "UserDBGetLineBuild() failed! draverr=0x%04X", QLIBCErrGet());
            return -1;
        }
    if (UserDBAppPrivBuild(pDB, reads) != 0) {
        QLIBC_LOG(LOG_ERR, "UserDBAppPrivBuild() failed! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    // Comes last, so a build that failed earlier has not stamped these sources as cached.
    if (UserDbConfSyncTimeSet(pDB, *reads) != 0) {
        QLIBC_LOG(LOG_ERR, "UserDbConfSyncTimeSet() failed! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}
