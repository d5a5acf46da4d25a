/*
 * Adds the users named in the FTP chroot file to a list the caller has already made, and returns
 * its size. Names with a backslash are domain users: they are gathered apart and merged at the
 * end, and only while domain homes are enabled. Blank lines and lines starting with '#' are
 * skipped.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "drav_service.h"
#include "service/ftp/ftp_internal.h"

namespace {

constexpr const char kModule[] = "ftputil_chroot_user_enum";

}  // namespace

int DRAVFTPChrootUserEnum(QLIBSZLIST **ppList) {
    if (!QLIBC_CHECK_ARG(ppList != nullptr && *ppList != nullptr,
                         "((void *)0) != ppList && ((void *)0) != *ppList"))
        return -1;
    qlibc::SzListPtr domain(QLIBCSzListAlloc(1024));
    if (!domain) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to malloc for list.");
        return -1;
    }
    // Domain users have homes only where the domain's user homes are on.
    const bool takeDomain = drav::ftp::InfoKeyIsYes("enableduserhome") == 1;
    (void)QLIBCSzListSort(*ppList, QLIBC_SZLIST_SORT_CASE);
    (void)QLIBCSzListSort(domain.get(), QLIBC_SZLIST_SORT_CASE);
    int rc = qlibc::file::ReadLines(drav::ftp::kChrootConf, [&](std::string_view line) {
        line = qlibc::WithoutNewline(line);
        if (line.empty() || line[0] == '#') return qlibc::file::Visit::kNext;
        const std::string name(line);
        const bool isDomain = name.find('\\') != std::string::npos;
        if (isDomain && !takeDomain) return qlibc::file::Visit::kNext;
        int pushed = isDomain ? QLIBCSzListPush(qlibc::InOut(domain), name.c_str())
                              : QLIBCSzListPush(ppList, name.c_str());
        if (pushed >= 0) return qlibc::file::Visit::kNext;
        QLIBC_LOG_OP(LOG_ERR, kModule, " QLIBCSzListPush failed!! err=[%d]", QLIBCErrGet());
        return qlibc::file::Visit::kFail;
    });
    // Saved at once, since the calls below may change errno before it is examined.
    const int openErrno = errno;
    (void)QLIBCSzListSort(*ppList, QLIBC_SZLIST_UNSORTED);
    (void)QLIBCSzListSort(domain.get(), QLIBC_SZLIST_UNSORTED);
    if (rc == QLIBC_E_OPEN) {
        // No file means no chroot users, which is not an error; the result is 0 even if the list
        // came with entries.
        if (openErrno == ENOENT) return 0;
        QLIBC_LOG_OP(LOG_ERR, kModule, " fopen failed!! err=[%s]\n", strerror(openErrno));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    if (rc > 0) return QLIBC_FAIL(rc);
    if (rc != 0) return -1;
    if (takeDomain && QLIBCSzListOr(ppList, domain.get(), 0) == nullptr) return -1;
    // Counts the entries the caller had put in beforehand too.
    return (*ppList)->nItem;
}
