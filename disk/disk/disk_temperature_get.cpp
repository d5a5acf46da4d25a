/*
 * Reads the temperature of a running disk, from a SCSI log page when its protocol is SSP and from
 * SMART values otherwise. A disk that is not running or cannot be read gives -1.
 */
#include "core/cxx/owners.h"
#include "disk/disk/disk_internal.h"
#include "disk/smart/smart_internal.h"

int DRAVDiskTemperatureGet(const char *szPath) {
    if (szPath == nullptr || DRAVDiskIsDeviceRunning(szPath) != 1) return -1;
    int temperature = -1;
    if (DRAVDiskSCSIProtocolGet(szPath) == 2) {
        qlibc::Fd fd(drav::smart::OpenDevice(szPath));
        if (!fd.Ok()) {
            QLIBC_LOG(LOG_ERR, "open %s failed.", szPath);
            return -1;
        }
        unsigned char page[512];
        if (sas_command_interface(fd.Get(), SCSI_LOG_SENSE_TEMPERATURE, page) != 0) {
            QLIBC_LOG(LOG_ERR, "sas_command_interface get temp failed.");
            return -1;
        }
        // The page header and the first parameter's header take four bytes each, then one reserved
        // byte precedes the reading.
        temperature = page[9];
    } else {
        unsigned char values[512];
        if (SmartDataRead(szPath, values, nullptr) != 0) {
            QLIBC_LOG(LOG_ERR, "read value %s fail", szPath);
            return -1;
        }
        temperature = SmartTemperatureGet(values);
        // The airflow reading is a fallback, used only when the first lookup gives a negative
        // value.
        if (temperature < 0) temperature = SmartAirflowTemperatureGet(values);
    }
    // Readings above 200 are no temperature.
    return temperature > 200 ? 0 : temperature;
}
