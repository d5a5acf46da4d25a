/*
 * Clears the update log once it exceeds 10000 bytes; a log that stat cannot reach is skipped.
 */
#include <sys/stat.h>

#include "core/qlibc.h"
#include "updater/updater.h"

void UPDTLogRotate(void) {
    struct stat st;
    if (stat(UPDT_LOG_FILE, &st) == 0 && st.st_size > 10000) QLIBCErrLogClear(UPDT_LOG_FILE);
}
