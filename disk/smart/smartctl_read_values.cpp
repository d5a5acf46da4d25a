/*
 * Reads the attribute page over the path's ATA transport; a SAS disk gets -1 without a command
 * being sent.
 */
#include "disk/smart/smart_internal.h"

int SmartReadValues(const char *szPath, int fd, unsigned char *pValues) {
    SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szPath);
    if (iface == sas_command_interface) return -1;
    return iface(fd, SMART_ATA_READ_VALUES, pValues);
}
