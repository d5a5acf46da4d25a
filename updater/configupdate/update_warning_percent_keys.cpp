#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateWarningPercentKeys(void) {
    // A rotation run twice is not the rotation: the mark says it is done.
    if (IsYes(kInfoFile, "warning_percent_upgraded")) return 0;
    static const char *const kKeys[6] = {
        "usb_disk_warning_percent",         "sdcard_warning_percent",
        "esata_disk_warning_percent",       "usb_partition_warning_percent",
        "sdcard_partition_warning_percent", "esata_partition_warning_percent",
    };
    // Every value is read before anything is written: a missing one changes nothing.
    char v[6][32] = {};
    for (int i = 0; i < 6; ++i) {
        if (QLIBCFileGetKeyValue(kInfoFile, kKeys[i], v[i], sizeof v[i], 0) < 1) {
            UPDT_LIB_LOG("Failed to get key %s from file %s.", kKeys[i], kInfoFile);
            return -1;
        }
    }
    // USB takes the SD-card value, SD card the eSATA value, eSATA the old USB value.
    if (SetKeysOnce(kInfoFile,
                    {{kKeys[0], v[1]},
                     {kKeys[1], v[2]},
                     {kKeys[2], v[0]},
                     {kKeys[3], v[4]},
                     {kKeys[4], v[5]},
                     {kKeys[5], v[3]},
                     {"warning_percent_upgraded", "yes"}},
                    {}, kQuotedPair) < 0) {
        UPDT_LIB_LOG("Failed to Set key %s to file %s.", kKeys[0], kInfoFile);
        return -1;
    }
    return 0;
}
