/*
 * Adds the usable trusted domains to the caller's list, first building the list file when there is
 * none. A file that exists is read as it is, whatever its age.
 */
#include <unistd.h>

#include "core/cxx/file.h"
#include "core/cxx/fs.h"
#include "core/cxx/text.h"
#include "service/win/win_internal.h"

int DRAVWinTrustDomainListGet(QLIBSZLIST **pListTrust) {
    if (!QLIBC_CHECK_ARG(nullptr != pListTrust, "((void *)0) != pListTrust") ||
        !QLIBC_CHECK_ARG(nullptr != *pListTrust, "NULL != *pListTrust"))
        return -1;
    if (!drav::win::TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    if (!qlibc::Exists(drav::win::kDomainList) && DRAVWinTrustDomainInfoUpdate() != 0) return -1;
    // Tells a failed push from a read error: the push keeps the error state it left, while a read
    // error is set from rc.
    bool pushFailed = false;
    int rc = qlibc::file::ReadLines(drav::win::kDomainList, [&](std::string_view line) {
        line = qlibc::TrimEnd(line, "\r\n");
        if (line.empty()) return qlibc::file::Visit::kNext;
        // The view has no terminating zero of its own, hence the string copy.
        if (QLIBCSzListPush(pListTrust, std::string(line).c_str()) < 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCSzListPush failed!! " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            pushFailed = true;
            return qlibc::file::Visit::kFail;
        }
        return qlibc::file::Visit::kNext;
    });
    if (pushFailed) return -1;
    if (rc > 0) return QLIBC_FAIL(rc);
    return 0;
}
