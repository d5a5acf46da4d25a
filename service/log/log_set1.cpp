#include <cstdlib>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_ha.h"
#include "drav_service.h"
#include "drav_share.h"

namespace {

// A missing argument keeps its marker in the text, an empty one shows a blank.
const char *Arg(const char *sz) {
    if (sz == nullptr) return "";
    return *sz == '\0' ? " " : sz;
}

}  // namespace

int DRAVLogSet1(int kind, int level, unsigned long ulEventId, const char *szArg1,
                const char *szArg2, const char *szArg3, const char *szArg4) {
    qlibc::MallocPtr<char> text(
        DRAVLogEventTextGet(ulEventId, "enu", Arg(szArg1), Arg(szArg2), Arg(szArg3), Arg(szArg4)));
    const char *user = DRAVUserCurrentNameGet();
    if (!text || user == nullptr) {
        QLIBC_LOG(LOG_ERR, "Fail to convert event key.");
        return -1;
    }
    int rc = 0;
    if (DRAVLogSyslogSend(kind, level, text.get(), user) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to send syslog to remote server.");
        rc = -1;
    }
    if (DRAVHAIsRunning() != 1) return rc;
    // Role 1 keeps the pair's log, role 2 hands the event to the other node, role 3 both.
    int role = HALibNodeRoleGet();
    if ((role == 1 || role == 3) && HALibLogMessageWrite(kind, level, text.get(), user) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to write syslog to database.");
        rc = -1;
    }
    if ((role == 2 || role == 3) && HALibLogMessageSend(kind, level, text.get(), user) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to send syslog to remote node.");
        rc = -1;
    }
    return rc;
}
