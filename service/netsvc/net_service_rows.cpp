/*
 * Holds the ordered table that ties each service bit to a handler, and the plain handlers behind
 * many of its rows. A caller goes through kRows up to the row with bit 0 and calls the row's run
 * with the row itself and an action. The handler returns the row's result bit when the action
 * counts as done, else 0, so the results can be joined with "or". The three web rows share one
 * result bit, which therefore cannot tell which of them was done.
 */
#include "core/cxx/log.h"
#include "core/cxx/child.h"
#include "service/netsvc/netsvc_internal.h"

namespace drav::netsvc {

namespace {

constexpr Restart W = Restart::kWord;
constexpr Restart S = Restart::kStopThenStart;
// With R a script that ran and exited 1 still earns the bit; with E only exit status 0 does.
constexpr When R = When::kRan;
constexpr When E = When::kExit0;

}  // namespace

// clang-format off
const Row kRows[] = {
    {DRAV_NETSVC_AFP, false, AfpRow, "S81atalk.sh", S, nullptr, nullptr, DRAV_NETSVC_DONE_AFP, E},
    {DRAV_NETSVC_SAMBA, false, SambaRow, "S80samba.sh", S, nullptr, nullptr, DRAV_NETSVC_DONE_SAMBA, R},
    {DRAV_NETSVC_FTP, false, FtpRow, "S99ftpd.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_FTP, R},
    {DRAV_NETSVC_SFTP, false, SftpRow, nullptr, W, nullptr, nullptr, DRAV_NETSVC_DONE_SFTP, E},
    {DRAV_NETSVC_KVS, true, ScriptRow, "S86dravkvs.sh", W, "restart", nullptr, DRAV_NETSVC_DONE_KVS, R},
    {DRAV_NETSVC_BIT11, true, MarkAnyRow, nullptr, W, nullptr, nullptr, DRAV_NETSVC_DONE_BIT11, R},
    {DRAV_NETSVC_INDEX, true, ScriptRow, "S66dravindexd.sh", W, "restart", nullptr, DRAV_NETSVC_DONE_INDEX, R},
    {kDatabaseGroup, false, DatabaseRow, nullptr, W, nullptr, nullptr, 0, R},
    {DRAV_NETSVC_NET_BACKUP, false, NetBackupRow, nullptr, W, nullptr, nullptr, DRAV_NETSVC_DONE_NET_BACKUP, E},
    {DRAV_NETSVC_WEB_SYSTEM, false, ScriptRow, "S97apache-sys.sh", W, nullptr, "/var/run/httpd-sys.pid", DRAV_NETSVC_DONE_WEB, R},
    {DRAV_NETSVC_WEB_USER, false, ScriptRow, "S97apache-user.sh", W, nullptr, "/var/run/httpd-user.pid", DRAV_NETSVC_DONE_WEB, R},
    {DRAV_NETSVC_WEBDAV, false, ScriptRow, "S97apache-webdav.sh", W, nullptr, "/var/run/httpd-webdav.pid", DRAV_NETSVC_DONE_WEB, R},
    {DRAV_NETSVC_BIT9, true, MarkStopStartRow, nullptr, W, nullptr, nullptr, DRAV_NETSVC_DONE_BIT9, R},
    {DRAV_NETSVC_PRINTING, false, PrintingRow, nullptr, W, nullptr, nullptr, DRAV_NETSVC_DONE_PRINTING, E},
    {DRAV_NETSVC_CRON, false, ScriptRow, "S04crond.sh", S, nullptr, "/var/run/crond.pid", DRAV_NETSVC_DONE_CRON, R},
    {DRAV_NETSVC_THUMBNAILS, false, ScriptRow, "S77dravmkthumbd.sh", S, nullptr, nullptr, DRAV_NETSVC_DONE_THUMBNAILS, R},
    {DRAV_NETSVC_FLV, false, ScriptRow, "S88dravmkflvd.sh", S, nullptr, nullptr, DRAV_NETSVC_DONE_FLV, R},
    {DRAV_NETSVC_VIGILOX, true, ScriptRow, "S82vigilox.sh", S, nullptr, nullptr, DRAV_NETSVC_DONE_VIGILOX, R},
    {DRAV_NETSVC_NFS, false, NfsRow, "S83nfsd.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_NFS, R},
    {DRAV_NETSVC_RECOVER, false, RecoverRow, nullptr, W, nullptr, nullptr, 0, R},
    {DRAV_NETSVC_AVAHI, false, ScriptRow, "S99avahi.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_AVAHI, R},
    {DRAV_NETSVC_RELAY, false, ScriptRow, "S13dravrelayd.sh", W, "hup", nullptr, DRAV_NETSVC_DONE_RELAY, R},
    {DRAV_NETSVC_LOG, false, ScriptRow, "S23dravlogd.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_LOG, E},
    {DRAV_NETSVC_ISCSI, false, ScriptRow, "S78iscsitrg.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_ISCSI, R},
    {DRAV_NETSVC_LDAP_CLIENT, false, ScriptRow, "S11nslcd.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_LDAP_CLIENT, R},
    {DRAV_NETSVC_LDAP_SERVER, false, ScriptRow, "S10slapd.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_LDAP_SERVER, R},
    {DRAV_NETSVC_PPPOE_RELAY, false, ScriptRow, "S02pppoerelay.sh", W, nullptr, nullptr, DRAV_NETSVC_DONE_PPPOE_RELAY, R},
    {0, false, nullptr, nullptr, W, nullptr, nullptr, 0, R},
};
// clang-format on

int RunScript(const char *szScript, const char *szWord) {
    // The folder takes 19 characters and the end mark one, so a script name of up to 108
    // characters fits; snprintf cuts a longer one. szScript must not be null, so rows without a
    // script need a handler other than ScriptRow.
    char szPath[128];
    snprintf(szPath, sizeof(szPath), "/usr/drav/etc/rc.d/%s", szScript);
    return qlibc::proc::RunApart({szPath, szWord});
}

unsigned Hit(const Row &row, int rc) {
    // A script that could not be run gives -1, which fails both tests.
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
            // One run of the script decides the bit here, while kStopThenStart needs two.
            if (row.restart == Restart::kWord) return Hit(row, RunScript(row.script, "restart"));
            // The start follows only a stop that could be run.
            if (RunScript(row.script, "stop") < 0) return 0;
            // Only the start decides the bit: a stop that exits 1 is no obstacle, since just a
            // negative result ends the restart above.
            return Hit(row, RunScript(row.script, "start"));
        case kReload:
            // The daemon's pid is read here and signalled with kill(2): a pid
            // file without a pid above 1 signals nothing.
            if (row.reloadPid != nullptr)
                return qlibc::proc::HupPidFile(row.reloadPid) == 0 ? row.result : 0;
            // The pid file goes first, so the word counts only in a row without one. The word need
            // not be "reload": the S86dravkvs.sh row passes "restart".
            if (row.reloadWord != nullptr) return Hit(row, RunScript(row.script, row.reloadWord));
            // A row with neither pid file nor word, such as S99avahi.sh, runs nothing for a reload
            // and reports nothing done.
            return 0;
        default:
            return 0;
    }
}

unsigned MarkAnyRow(const Row &row, int action) {
    // The range test needs kStop to stay the lowest and kReload the highest of the action values.
    return action >= kStop && action <= kReload ? row.result : 0;
}

unsigned MarkStopStartRow(const Row &row, int action) {
    // Restart and reload give 0 here, unlike in MarkAnyRow.
    return action == kStop || action == kStart ? row.result : 0;
}

}  // namespace drav::netsvc
