/*
 * Reads the firmware revision and serial number of a disk into two caller buffers. The device is
 * opened and SMART enabled first, and a failure of either ends the call; then the transport
 * decides between the SCSI inquiry pages and the ATA identify data. Both readers fill strings,
 * which are copied out only once the whole read has succeeded.
 */
#include <cctype>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "disk/smart/smart_internal.h"

namespace {

// An ATA identify string: at most 64 bytes, the two bytes of each word
// swapped, white space trimmed at both ends.
std::string AtaIdentifyStringFormat(const unsigned char *p, size_t n) {
    // Clearing the low bit keeps p[i + 1] inside the field: a length of 21 is read as 20.
    n = std::min<size_t>(n, 64) & ~size_t{1};
    std::string s;
    for (size_t i = 0; i < n; i += 2) {
        s += static_cast<char>(p[i + 1]);
        s += static_cast<char>(p[i]);
    }
    size_t end = s.find_last_not_of(" \t\r\n\v\f");
    // A blank field leaves here, so the second search is sure to find a character.
    if (end == std::string::npos) return "";
    size_t start = s.find_first_not_of(" \t\r\n\v\f");
    return s.substr(start, end - start + 1);
}

// Byte 3 of the serial page is the length of the text that starts at byte 4; the cap of 508 keeps
// the copy within the 512 bytes. The revision is the four inquiry bytes from 32. Neither is
// trimmed, unlike the ATA strings.
bool ScsiRead(int fd, std::string *pFirm, std::string *pSerial) {
    unsigned char page[512], inquiry[512];
    if (sas_command_interface(fd, SCSI_INQUIRY_SERIAL, page) != 0 ||
        sas_command_interface(fd, SCSI_INQUIRY, inquiry) != 0) {
        QLIBC_LOG(LOG_ERR, "sas_command_interface get temp failed.");
        return false;
    }
    *pSerial = std::string(reinterpret_cast<char *>(page + 4), std::min<size_t>(page[3], 508));
    *pFirm = std::string(reinterpret_cast<char *>(inquiry + 32), 4);
    return true;
}

bool AtaRead(SMART_COMMAND_INTERFACE iface, int fd, std::string *pFirm, std::string *pSerial) {
    unsigned char id[512];
    // The packet identify is sent only when the plain one fails.
    if (iface(fd, SMART_ATA_IDENTIFY, id) != 0 && iface(fd, SMART_ATA_PIDENTIFY, id) != 0)
        return false;
    // Byte 510 holds 0xA5 when the disk supplies a checksum; without that mark the data is taken
    // unchecked.
    if (id[510] == 0xA5 && drav::smart::Checksum(id, 512) != 0) {
        qlibc::Log(LOG_ERR, "Read identify failed\n");
        return false;
    }
    *pSerial = AtaIdentifyStringFormat(id + 20, 20);
    *pFirm = AtaIdentifyStringFormat(id + 46, 8);
    return true;
}

}  // namespace

int SmartFirmAndSerialRead(const char *szPath, char *szFirm, int cbFirm, char *szSerial,
                           int cbSerial) {
    constexpr char kFunc[] = "SmartFirmAndSerialRead";
    // The least sizes, 8 and 20, are the lengths of the ATA firmware and serial fields.
    if (szPath == nullptr || szFirm == nullptr || szSerial == nullptr || cbFirm < 8 ||
        cbSerial < 20) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, " bad parameter");
        return -1;
    }
    qlibc::Fd fd(drav::smart::OpenDevice(szPath));
    if (!fd.Ok()) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, " open device %s fail", szPath);
        return -1;
    }
    if (SmartEnable(szPath, fd.Get()) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, " enable smart %s fail", szPath);
        return -1;
    }
    SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szPath);
    std::string firm, serial;
    bool ok = iface == sas_command_interface ? ScsiRead(fd.Get(), &firm, &serial)
                                             : AtaRead(iface, fd.Get(), &firm, &serial);
    if (!ok) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, " AtaSmartFirmAndSerialRead fail");
        return -1;
    }
    (void)qlibc::CopyCut(szFirm, static_cast<size_t>(cbFirm), firm);
    (void)qlibc::CopyCut(szSerial, static_cast<size_t>(cbSerial), serial);
    return 0;
}
