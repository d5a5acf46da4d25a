/*
 * Disks and devices: SMART and the four command paths to a disk (ATA through
 * the IDE drive command, SAT through ATA PASS-THROUGH(16), the Marvell vendor
 * command, SCSI for SAS disks).
 */
#ifndef DRAV_SMART_H
#define DRAV_SMART_H

#include <stdint.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Command numbers of the ATA-like paths. */
#define SMART_ATA_ENABLE 0
#define SMART_ATA_READ_VALUES 1
#define SMART_ATA_READ_THRESHOLDS 2
#define SMART_ATA_READ_LOG 3
#define SMART_ATA_CHECK_POWER_MODE 4
#define SMART_ATA_IDLE 5
#define SMART_ATA_STANDBY_IMMEDIATE 6
#define SMART_ATA_IDENTIFY 7
#define SMART_ATA_PIDENTIFY 8
#define SMART_ATA_PROBE 9

/* Command numbers of the SCSI path. */
#define SCSI_INQUIRY 10
#define SCSI_INQUIRY_SERIAL 11
#define SCSI_LOG_SENSE_03 12
#define SCSI_LOG_SENSE_02 13
#define SCSI_LOG_SENSE_05 14
#define SCSI_LOG_SENSE_TEMPERATURE 15
#define SCSI_LOG_SENSE_15 16
#define SCSI_LOG_SENSE_SELF_TEST 17
#define SCSI_MODE_SELECT 18
#define SCSI_MODE_SENSE_CURRENT 19
#define SCSI_MODE_SENSE_CHANGEABLE 20
#define SCSI_MODE_SENSE_CONTROL 21
#define SCSI_REQUEST_SENSE 22
#define SCSI_START_STOP_UNIT 23
#define SCSI_SYNCHRONIZE_CACHE 24
#define SCSI_TEST_UNIT_READY 25

/* A command routine: open descriptor, command number, buffer (512 bytes, or
 * 1 byte for 4, 5, 23 and 25); 0 / -1. */
typedef int (*SMART_COMMAND_INTERFACE)(int fd, int command, unsigned char *pBuf);

int ata_command_interface(int fd, int command, unsigned char *pBuf);
int sat_command_interface(int fd, int command, unsigned char *pBuf);
int marvell_command_interface(int fd, int command, unsigned char *pBuf);
int sas_command_interface(int fd, int command, unsigned char *pBuf);

/* The routine of the disk's path; callers given sas_command_interface use the
 * SCSI command numbers. */
SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *szPath);
int SmartEnable(const char *szPath, int fd);
int SmartReadValues(const char *szPath, int fd, unsigned char *pValues);
/* Values (512 bytes) and, when pThresholds is given, thresholds that sum to 0. */
int SmartDataRead(const char *szPath, unsigned char *pValues, unsigned char *pThresholds);
/* Raw byte 0 of attribute 194, respectively 190, or -1 when it is absent. */
int SmartTemperatureGet(const unsigned char *pValues);
int SmartAirflowTemperatureGet(const unsigned char *pValues);
/* The raw value of a 12-byte attribute entry by its format name, also printed
 * into szBuf (at least 21 bytes); -1 for NULL input. */
int64_t SmartAttribRawValueParse(char *szBuf, const unsigned char *pEntry, const char *szFormat);
/* Firmware revision (at least 8 bytes) and serial number (at least 20). */
int SmartFirmAndSerialRead(const char *szPath, char *szFirm, int cbFirm, char *szSerial,
                           int cbSerial);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_SMART_H */
