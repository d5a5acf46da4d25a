#include <sys/wait.h>

#include "core/cxx/child.h"
#include "updater/programs/programs.h"

namespace {

// The shell's exit status as the C library's system gives it (0 after a signal),
// or -1 when no shell ran.
int ShellExit(int status) {
    return status == -1 ? -1 : WEXITSTATUS(status);
}

}  // namespace

int UPDTSystem(const char *szCommand) {
    return ShellExit(qlibc::proc::RunShellLine(szCommand, "sh"));
}

int UPDTRunScript(const char *szScript) {
    return ShellExit(qlibc::proc::RunShell({szScript}));
}

int UPDTExecute(const char *szCommand) {
    if (szCommand == nullptr) return -1;
    int status = qlibc::proc::RunShellLine(szCommand, "sh");
    if (status == -1) {
        QLIBC_LOG_IN_OP(LOG_ERR, "updater_lib", "UPDTExecute",
                        ": failed to execute cmd=[%s], ret = %d", szCommand, -1);
        return -1;
    }
    // A command ended by a signal counts as 0.
    int code = ShellExit(status);
    if (code == 0) return 0;
    QLIBC_LOG_IN_OP(LOG_ERR, "updater_lib", "UPDTExecute", ": failed to execute cmd=[%s], ret = %d",
                    szCommand, code);
    return -1;
}
