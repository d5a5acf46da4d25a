#include <unistd.h>

#include <string>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/text.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateHostname(void) {
    char name[128] = {0};
    int got = QLIBCFileGetKeyValue("/etc/sysconfig/network", "HOSTNAME", name, sizeof name, 0);
    // HOSTNAME="" names no host: the stored and the kernel's names stay as they are.
    if (got == 1) got = QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    if (got < 1) {
        UPDT_LIB_LOG("failed to get HOSTNAME from %s" QLIBC_ERR_STATE_FMT, "/etc/sysconfig/network",
                     QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // A name the kernel and "hostname -F" at the next start refuse, or one
    // /bin/hostname would take for its option, never reaches either.
    if (!qlibc::names::IsDnsName(name, {.cbMax = 64})) {
        UPDT_LIB_LOG("HOSTNAME [%s] of %s is no valid host name", qlibc::Visible(name, 64).c_str(),
                     "/etc/sysconfig/network");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (ReplaceFile("/etc/hostname", std::string(name) + "\n") < 0) {
        UPDT_LIB_LOG("failed to write /etc/hostname [%m]");
        return -1;
    }
    if (qlibc::proc::RunApart({"/bin/hostname", qlibc::names::kEndOfOptions, name}) < 0) {
        UPDT_LIB_LOG("failed to exec /bin/hostname %s" QLIBC_ERR_STATE_FMT, name,
                     QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // The log daemon picks the new name up where it runs under the init daemon.
    if (access("/sbin/initctl", X_OK) == 0 && access("/usr/sbin/syslog-ng", X_OK) == 0)
        (void)qlibc::proc::RunApart({"/sbin/initctl", "reload", "syslog-ng"});
    return 0;
}
