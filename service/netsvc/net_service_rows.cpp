#include "core/cxx/log.h"
#include "core/cxx/child.h"
#include "service/netsvc/netsvc_internal.h"

namespace drav::netsvc {

namespace {

constexpr Restart W = Restart::kWord;
constexpr Restart S = Restart::kStopThenStart;
constexpr When R = When::kRan;
constexpr When E = When::kExit0;

}  // namespace

// clang-format off
const Row kRows[] = {
    {0x1, false, AfpRow, "S81atalk.sh", S, nullptr, nullptr, 0x1, E},
    {0x4, false, SambaRow, "S80samba.sh", S, nullptr, nullptr, 0x4, R},
    {0x10, false, FtpRow, "S99ftpd.sh", W, nullptr, nullptr, 0x8, R},
    {0x4000000, false, SftpRow, nullptr, W, nullptr, nullptr, 0x10000000, E},
    {0x2, true, ScriptRow, "S86dravkvs.sh", W, "restart", nullptr, 0x100, R},
    {0x800, true, MarkAnyRow, nullptr, W, nullptr, nullptr, 0x1000, R},
    {0x1000, true, ScriptRow, "S66dravindexd.sh", W, "restart", nullptr, 0x2000, R},
    {kDatabaseGroup, false, DatabaseRow, nullptr, W, nullptr, nullptr, 0, R},
    {0x100, false, NetBackupRow, nullptr, W, nullptr, nullptr, 0x80, E},
    {0x80000000, false, ScriptRow, "S97apache-sys.sh", W, nullptr, "/var/run/httpd-sys.pid", 0x200, R},
    {0x40, false, ScriptRow, "S97apache-user.sh", W, nullptr, "/var/run/httpd-user.pid", 0x200, R},
    {0x400000, false, ScriptRow, "S97apache-webdav.sh", W, nullptr, "/var/run/httpd-webdav.pid", 0x200, R},
    {0x200, true, MarkStopStartRow, nullptr, W, nullptr, nullptr, 0x40, R},
    {0x400, false, PrintingRow, nullptr, W, nullptr, nullptr, 0x800, E},
    {0x8, false, ScriptRow, "S04crond.sh", S, nullptr, "/var/run/crond.pid", 0x4000, R},
    {0x80, false, ScriptRow, "S77dravmkthumbd.sh", S, nullptr, nullptr, 0x8000, R},
    {0x4000, false, ScriptRow, "S88dravmkflvd.sh", S, nullptr, nullptr, 0x20000, R},
    {0x2000, true, ScriptRow, "S82vigilox.sh", S, nullptr, nullptr, 0x10000, R},
    {0x8000, false, NfsRow, "S83nfsd.sh", W, nullptr, nullptr, 0x40000, R},
    {0x10000, false, RecoverRow, nullptr, W, nullptr, nullptr, 0, R},
    {0x20000, false, ScriptRow, "S99avahi.sh", W, nullptr, nullptr, 0x80000, R},
    {0x40000, false, ScriptRow, "S13dravrelayd.sh", W, "hup", nullptr, 0x100000, R},
    {0x80000, false, ScriptRow, "S23dravlogd.sh", W, nullptr, nullptr, 0x200000, E},
    {0x100000, false, ScriptRow, "S78iscsitrg.sh", W, nullptr, nullptr, 0x400000, R},
    {0x800000, false, ScriptRow, "S11nslcd.sh", W, nullptr, nullptr, 0x1000000, R},
    {0x2000000, false, ScriptRow, "S10slapd.sh", W, nullptr, nullptr, 0x8000000, R},
    {0x200000, false, ScriptRow, "S02pppoerelay.sh", W, nullptr, nullptr, 0x800000, R},
    {0, false, nullptr, nullptr, W, nullptr, nullptr, 0, R},
};
// clang-format on

int RunScript(const char *szScript, const char *szWord) {
    char szPath[128];
    snprintf(szPath, sizeof(szPath), "/usr/drav/etc/rc.d/%s", szScript);
    return QLIBCExec(szPath, szWord, nullptr, nullptr, nullptr);
}

unsigned Hit(const Row &row, int rc) {
    bool done = row.when == When::kRan ? rc >= 0 : rc == 0;
    return done ? row.result : 0;
}

unsigned ScriptRow(const Row &row, int action) {
    switch (action) {
        case kStop:
            return Hit(row, RunScript(row.script, "stop"));
        case kStart:
            return Hit(row, RunScript(row.script, "start"));
        case kRestart:
            if (row.restart == Restart::kWord) return Hit(row, RunScript(row.script, "restart"));
            // The start follows only a stop that could be run.
            if (RunScript(row.script, "stop") < 0) return 0;
            return Hit(row, RunScript(row.script, "start"));
        case kReload:
            // The daemon's pid is read here and signalled with kill(2): a pid
            // file without a pid above 1 signals nothing.
            if (row.reloadPid != nullptr)
                return qlibc::proc::HupPidFile(row.reloadPid) == 0 ? row.result : 0;
            if (row.reloadWord != nullptr) return Hit(row, RunScript(row.script, row.reloadWord));
            return 0;
        default:
            return 0;
    }
}

unsigned MarkAnyRow(const Row &row, int action) {
    return action >= kStop && action <= kReload ? row.result : 0;
}

unsigned MarkStopStartRow(const Row &row, int action) {
    return action == kStop || action == kStart ? row.result : 0;
}

}  // namespace drav::netsvc
