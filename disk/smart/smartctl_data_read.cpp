/*
 * Reads a disk's 512-byte SMART attribute page and, when asked, its threshold page over one
 * descriptor that it opens itself. The values come first, with one enable and retry in between if
 * needed; a null pThresholds ends the work there. When only the thresholds fail the result is -1,
 * though pValues is already filled.
 */
#include "core/cxx/owners.h"
#include "disk/smart/smart_internal.h"

namespace {
constexpr char kFunc[] = "SmartDataRead";
}

int SmartDataRead(const char *szPath, unsigned char *pValues, unsigned char *pThresholds) {
    using namespace drav::smart;
    if (szPath == nullptr || pValues == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, " Bad parameter");
        return -1;
    }
    qlibc::Fd fd(OpenDevice(szPath));
    if (!fd.Ok()) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, " open device %s fail", szPath);
        return -1;
    }
    if (SmartReadValues(szPath, fd.Get(), pValues) != 0) {
        // SMART may be off: switched on, then asked once more.
        if (SmartEnable(szPath, fd.Get()) != 0) {
            QLIBC_LOG_OP(LOG_ERR, kFunc, " enable smart %s fail", szPath);
            return -1;
        }
        if (SmartReadValues(szPath, fd.Get(), pValues) != 0) {
            QLIBC_LOG_OP(LOG_ERR, kFunc, " read value %s fail", szPath);
            return -1;
        }
    }
    if (pThresholds != nullptr) {
        SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szPath);
        // The tests run in this order: the sum is taken only of a page that was really read. All
        // 512 bytes, the last included, must add up to 0 modulo 256.
        if (iface == sas_command_interface ||
            iface(fd.Get(), SMART_ATA_READ_THRESHOLDS, pThresholds) != 0 ||
            Checksum(pThresholds, 512) != 0) {
            QLIBC_LOG_OP(LOG_ERR, kFunc, " read threshhold %s fail", szPath);
            return -1;
        }
    }
    return 0;
}
