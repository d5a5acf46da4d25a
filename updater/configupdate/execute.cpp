/*
 * Runs commands through the shell and reduces the wait status: UPDTSystem gives the exit code,
 * UPDTExecute only 0 or -1, with a log line.
 */
#include <sys/wait.h>

#include <cstdlib>

#include "updater/configupdate/configupdate.h"

int UPDTSystem(const char *szCommand) {
    int status = system(szCommand);
    // A command that ends with exit 3 gives 3; -1 means that system itself failed.
    return status == -1 ? -1 : WEXITSTATUS(status);
}

int UPDTExecute(const char *szCommand) {
    if (szCommand == nullptr) return -1;
    int status = system(szCommand);
    if (status == -1) {
        UPDT_LIB_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__,
                     szCommand, -1);
        return -1;
    }
    // The status word's high byte: a command ended by a signal counts as 0.
    int code = status / 256;
    if (code == 0) return 0;
    UPDT_LIB_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCommand,
                 code);
    return -1;
}
