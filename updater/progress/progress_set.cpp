/*
 * Formats stage 'P' and value 40 as "P:40:" plus six blanks and writes it as the progress status.
 */
#include <cstdio>

#include "updater/updater.h"

int UPDTProgressSet(char stage, int value) {
    // The longest int, -2147483648, makes 20 characters and the terminator, so nothing is cut.
    char line[24];
    snprintf(line, sizeof(line), "%c:%d:      ", stage, value);
    return UPDTStatusFileWrite(UPDT_PROGRESS_FILE, line, 1);
}
