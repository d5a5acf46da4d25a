/*
 * Maps the numeric kinds and levels of log events to the category names and syslog priorities that
 * the sender puts in its records.
 */
#include "service/log/log_internal.h"

namespace drav::log {

const char *KindName(int kind) {
    static const char *const kNames[] = {"System", "System",  "Connection",   "CurrentConnection",
                                         "Backup", "UsbCopy", "NetworkBackup"};
    // Kinds count from 1, so kind 7 reads index 6.
    return kind >= 1 && kind <= 7 ? kNames[kind - 1] : "";
}

int LevelPriority(int level) {
    switch (level) {
        case 1:
            return 6;  // information
        case 2:
            return 4;  // warning
        case 3:
            return 3;  // error
        default:
            return -1;
    }
}

}  // namespace drav::log
