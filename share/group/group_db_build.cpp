/*
 * Fills the group cache databases from the group file, the LDAP group list and the description
 * file. The order matters: the group lines fill the name and id databases, the current gid may
 * then be taken from those ids, LDAP groups and descriptions follow, and the source stamps are
 * written last, so a build that fails earlier does not reach them. One SourceReads passes through
 * the steps that read the two files and ends up supplying the stamps.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "share/group/group_internal.h"
#include "share/user/user_db_build.h"

namespace {

using drav::group::kGroup;
using drav::group::kGroupDesc;
namespace user = drav::user;

constexpr char kGidMark[] = "#$_@GID__INDEX@_$";

// Stores each group twice: upper-case name to line, and padded gid to upper-case name. Errors
// found here go through code; a visit that failed with code still 0 returns -1 without setting an
// error of its own.
int GroupLinesBuild(DRAV_GROUP_DB *pDB, drav::account::SourceReads *reads) {
    if (pDB->pName == nullptr || pDB->pGid == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_USER_DB *pUsers = DRAVUserDBOpen();
    if (pUsers == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    int code = 0;
    char *szMembers = nullptr;
    int cbMembers = 0;
    int rc = reads->Lines(kGroup, [&](std::string_view raw) {
        if (!raw.empty() && raw[0] == '#') return qlibc::file::Visit::kNext;
        std::string line(qlibc::WithoutNewline(raw));
        // Lines with fewer than three colons are skipped, not treated as errors, so the nested
        // find calls below always succeed.
        if (std::count(line.begin(), line.end(), ':') < 3) return qlibc::file::Visit::kNext;
        // For "staff:x:101:ann,bob" third is 11: the text before it is kept as it stands, and the
        // members after it are replaced by the validated list.
        size_t third = line.find(':', line.find(':', line.find(':') + 1) + 1);
        char szUpper[129];
        std::string name = line.substr(0, line.find(':'));
        unsigned gid = 0;
        if (!user::UpperName(name.c_str(), szUpper, sizeof(szUpper))) {
            code = QLIBC_E_UNICODE;
            return qlibc::file::Visit::kFail;
        }
        if (!user::ParseId(user::FieldOf(line, 2), &gid)) {
            code = QLIBC_E_BADTEXT;
            return qlibc::file::Visit::kFail;
        }
        // One member buffer serves all lines and is freed once after the walk, also when a line
        // fails.
        if (DRAVUserGetValidUserList2(line.c_str() + third + 1, &szMembers, &cbMembers, nullptr,
                                      pUsers) != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVUserGetValidUserList2() failed! draverr=0x%04X", QLIBCErrGet());
            return qlibc::file::Visit::kFail;
        }
        std::string value = line.substr(0, third) + ":" + szMembers;
        // Sixteen digits and the NUL: gid 101 becomes "0000000000000101", so byte order matches
        // numeric order.
        char szKey[17];
        (void)snprintf(szKey, sizeof(szKey), "%016u", gid);
        if (QLIBCBdbSet(pDB->pName, szUpper, static_cast<int>(strlen(szUpper)) + 1, value.c_str(),
                        static_cast<int>(value.size()) + 1) != 0 ||
            QLIBCBdbSet(pDB->pGid, szKey, sizeof(szKey), szUpper,
                        static_cast<int>(strlen(szUpper)) + 1) != 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCBdbSet() failed! draverr=0x%04X", QLIBCErrGet());
            return qlibc::file::Visit::kFail;
        }
        return qlibc::file::Visit::kNext;
    });
    free(szMembers);
    DRAVUserDBClose(pUsers);
    if (code != 0) return QLIBC_FAIL(code);
    if (rc == qlibc::file::kVisitFailed) return -1;
    if (rc == QLIBC_E_READ) QLIBC_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
    if (rc != 0) return QLIBC_FAIL(rc);
    return 0;
}

// A mark from 65536 to 95536 is stored as it is. Anything else, including the initial LONG_MIN,
// falls back to the largest id key in pGid, so the group lines must be stored first.
int CurrentGidBuild(DRAV_GROUP_DB *pDB, drav::account::SourceReads *reads) {
    long mark = LONG_MIN;
    int rc = user::MarkNumber(kGroup, kGidMark, &mark, reads);
    if (rc != 0) return QLIBC_FAIL(rc);
    int next = 0;
    if (mark >= 65536 && mark <= 95536)
        next = static_cast<int>(mark);
    else if (user::LargestIdKey(pDB->pGid, &next) != 0)
        return -1;
    // Length 12 leaves out the key's NUL, unlike the name and gid keys above, and the value is the
    // raw int, not text.
    if (QLIBCBdbSet(pDB->pGid, "#CURRENT_GID", 12, &next, sizeof(next)) != 0)
        return QLIBC_FAIL(QLIBC_E_DBPUT);
    return 0;
}

// The stamps of the files as the build read them, not as the paths show them now.
int GroupDbConfSyncTimeSet(DRAV_GROUP_DB *pDB, const drav::account::SourceReads &reads) {
    if (pDB->pName == nullptr || pDB->pGid == nullptr || pDB->pDesc == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    return user::SyncStampsSet({{kGroup, {pDB->pGid, pDB->pName}}, {kGroupDesc, {pDB->pDesc}}},
                               reads, QLIBC_E_OPEN);
}

}  // namespace

int DRAVGroupDBBuild(DRAV_GROUP_DB *pDB) {
    drav::account::SourceReads reads;
    return drav::group::Build(pDB, &reads);
}

int drav::group::Build(DRAV_GROUP_DB *pDB, account::SourceReads *reads) {
    if (pDB == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (GroupLinesBuild(pDB, reads) != 0 || CurrentGidBuild(pDB, reads) != 0) return -1;
    // An LDAP failure is logged and the build goes on; a failure in the other steps ends it.
    if (user::LdapBuild(pDB->pName, drav::group::kLdapGroups, "%s:x:-1:", 256,
                        "ldap group build nothing", "errno=") != 0) {
        QLIBC_LOG(LOG_ERR, "GroupDBLDAPBuild() failed! " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        user::LogLdapEvent();
    }
    if (pDB->pDesc == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (user::LineBuild(pDB->pDesc, kGroupDesc, ":", 128, "group", reads) != 0) return -1;
    return GroupDbConfSyncTimeSet(pDB, *reads);
}
