// The rows that act on several scripts or on no daemon: the database group,
// network backup, printing and the recovery marks.
#include <unistd.h>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "core/cxx/log.h"
#include "drav_share.h"
#include "service/netsvc/netsvc_internal.h"

namespace drav::netsvc {

namespace {

struct Step {
    const char *script;
    const char *word;
    unsigned result;  // set when the script ran
};

// The database group stops its users first and starts them last.
constexpr Step kDbStop[] = {
    {"S82vigilox.sh", "stop", DRAV_NETSVC_DONE_VIGILOX},
    {"S86dravkvs.sh", "stop", DRAV_NETSVC_DONE_KVS},
    {"S66dravindexd.sh", "stop", DRAV_NETSVC_DONE_INDEX},
    {"S23dravlogd.sh", "stop", DRAV_NETSVC_DONE_LOG},
    {"S20pgsql.sh", "stop", DRAV_NETSVC_DONE_PGSQL},
    {"S21mysql.sh", "stop", DRAV_NETSVC_DONE_MYSQL},
};
constexpr Step kDbStart[] = {
    {"S20pgsql.sh", "start", DRAV_NETSVC_DONE_PGSQL},
    {"S21mysql.sh", "start", DRAV_NETSVC_DONE_MYSQL},
    {"S23dravlogd.sh", "start", DRAV_NETSVC_DONE_LOG},
    {"S66dravindexd.sh", "start", DRAV_NETSVC_DONE_INDEX},
    {"S86dravkvs.sh", "start", DRAV_NETSVC_DONE_KVS},
    {"S82vigilox.sh", "start", DRAV_NETSVC_DONE_VIGILOX},
};
constexpr Step kDbRestart[] = {
    {"S82vigilox.sh", "stop", 0},
    {"S86dravkvs.sh", "stop", 0},
    {"S66dravindexd.sh", "stop", 0},
    {"S23dravlogd.sh", "stop", 0},
    {"S20pgsql.sh", "restart", DRAV_NETSVC_DONE_PGSQL},
    {"S21mysql.sh", "restart", DRAV_NETSVC_DONE_MYSQL},
    {"S23dravlogd.sh", "start", DRAV_NETSVC_DONE_LOG},
    {"S66dravindexd.sh", "start", DRAV_NETSVC_DONE_INDEX},
    {"S86dravkvs.sh", "start", DRAV_NETSVC_DONE_KVS},
    {"S82vigilox.sh", "start", DRAV_NETSVC_DONE_VIGILOX},
};

template <size_t N>
unsigned RunSteps(const Step (&steps)[N]) {
    unsigned result = 0;
    for (const Step &s : steps)
        if (RunScript(s.script, s.word) >= 0) result |= s.result;
    return result;
}

}  // namespace

unsigned DatabaseRow(const Row &, int action) {
    switch (action) {
        case kStop:
            return RunSteps(kDbStop);
        case kStart:
            return RunSteps(kDbStart);
        case kRestart:
        case kReload:
            return RunSteps(kDbRestart);
        default:
            return 0;
    }
}

unsigned NetBackupRow(const Row &row, int action) {
    if (action != kStop && action != kStart) return 0;
    if (action == kStop) {
        constexpr const char *kCancel = "/usr/drav/bin/backup_taskcancel_all";
        // The running backups end first; how they end is not looked at.
        if (qlibc::Exists(kCancel)) (void)qlibc::proc::RunApart({kCancel});
    }
    if (DRAVNetBkpIsEnabled() != 1) return 0;
    return DRAVNetBkpService(action) == 0 ? row.result : 0;
}

unsigned PrintingRow(const Row &row, int action) {
    static constexpr const char *kWords[] = {nullptr, "stop", "start", "restart", "reload"};
    if (action < kStop || action > kReload) return 0;
    bool cups = RunScript("S55cupsd.sh", kWords[action]) == 0;
    bool gcp = RunScript("S56gcpd.sh", kWords[action]) == 0;
    return cups || gcp ? row.result : 0;
}

unsigned RecoverRow(const Row &, int action) {
    if (action == kStop) {
        // Only root's own marks: what an account left at their names stays its own.
        (void)qlibc::dirs::RemoveRootFile("/tmp/do_recover.chk");
        (void)qlibc::dirs::RemoveRootFile("/tmp/do_recover_status.chk");
    }
    return 0;
}

}  // namespace drav::netsvc
