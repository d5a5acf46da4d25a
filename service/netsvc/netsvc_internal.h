// What the modules of the service control share: the rows of the service mask
// in the order in which they are handled, and the steps that act on them.
#pragma once

#include "drav_service.h"

namespace drav::netsvc {

enum Action {
    kStop = DRAV_NETSVC_STOP,
    kStart = DRAV_NETSVC_START,
    kRestart = DRAV_NETSVC_RESTART,
    kReload = DRAV_NETSVC_RELOAD
};

// The database group, which takes over the services it orders.
inline constexpr unsigned kDatabaseGroup = DRAV_NETSVC_DATABASES;

// How a restart runs: the script's own "restart", or a stop followed by a
// start once the stop could be run.
enum class Restart { kWord, kStopThenStart };
// When a script's run sets the row's result bit.
enum class When { kRan, kExit0 };

struct Row {
    unsigned bit;    // its mask bit
    bool withoutDb;  // handled only when the database group is not asked for
    unsigned (*run)(const Row &row, int action);
    const char *script;  // under "/usr/drav/etc/rc.d/"; nullptr: no script
    Restart restart;
    const char *reloadWord;  // the script's argument for a reload; nullptr: none
    const char *reloadPid;   // or the pid file of the daemon that a reload hangs up
    unsigned result;         // the result bit
    When when;
};

// The rows in their order, ended by a row with bit 0.
extern const Row kRows[];

// The exit status of the script under the rc.d folder run with one word, or
// -1 when it could not be run.
int RunScript(const char *szScript, const char *szWord);
// The row's result bit when rc is what the row counts as done.
unsigned Hit(const Row &row, int rc);
// A row that only runs its script: the word of the action, its restart and
// its reload as the row says.
unsigned ScriptRow(const Row &row, int action);

// The rows that do more than run one script.
unsigned AfpRow(const Row &row, int action);
unsigned SambaRow(const Row &row, int action);
unsigned FtpRow(const Row &row, int action);
unsigned SftpRow(const Row &row, int action);
// Rows without a command: their bit for every action, or for stop and start.
unsigned MarkAnyRow(const Row &row, int action);
unsigned MarkStopStartRow(const Row &row, int action);
unsigned DatabaseRow(const Row &row, int action);
unsigned NetBackupRow(const Row &row, int action);
unsigned PrintingRow(const Row &row, int action);
unsigned NfsRow(const Row &row, int action);
unsigned RecoverRow(const Row &row, int action);

}  // namespace drav::netsvc
