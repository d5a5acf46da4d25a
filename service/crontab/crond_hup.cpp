#include "core/cxx/child.h"
#include "service/crontab/crontab_internal.h"

namespace drav::crontab {

int HupCrond() {
    // No pid file (or no regular one): no daemon to tell.
    int rc = qlibc::proc::HupPidFile(kCrondPid);
    return rc == 1 ? 0 : rc;
}

}  // namespace drav::crontab
