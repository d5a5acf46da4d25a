/*
 * Walks a step table up to the row without a step and runs the rows that are due for the phase and
 * the installed build, going on after a failure and reporting it at the end.
 */
#include "updater/configupdate/configupdate.h"

int UPDTConfigUpdateByVersion(uint32_t build, int event, const UPDT_CONFIG_UPDATE_ENTRY *pTable) {
    int result = 0;
    for (const UPDT_CONFIG_UPDATE_ENTRY *row = pTable; row->step != nullptr; ++row) {
        // From build 2205, a row numbered 2205 is still due, one numbered 2198 is not.
        bool due = (row->event == event || event == UPDT_CONFIG_EVENT_ALL) &&
                   (row->build == 0 || static_cast<uint32_t>(row->build) >= build);
        if (!due) continue;
        if (row->build == 0) {
            if (row->step() < 0) {
                UPDT_CONFIG_LOG("failed to update config for version: %d", static_cast<int>(build));
                result = -1;
            }
            continue;
        }
        UPDT_CONFIG_LOG("update config for version: %d", row->build);
        if (row->step() < 0) {
            UPDT_CONFIG_LOG("failed to exec %d", row->build);
            result = -1;
        }
    }
    return result;
}
