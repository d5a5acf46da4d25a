#include "core/cxx/owners.h"
#include "disk/smart/smart_internal.h"

namespace {
constexpr char kFunc[] = "SmartDataRead";
}

int SmartDataRead(const char *szPath, unsigned char *pValues, unsigned char *pThresholds) {
    using namespace drav::smart;
    if (szPath == nullptr || pValues == nullptr) {
        qlibc::Log(LOG_ERR, "%s(%d) Bad parameter", kFunc, __LINE__);
        return -1;
    }
    qlibc::Fd fd(OpenDevice(szPath));
    if (!fd.Ok()) {
        qlibc::Log(LOG_ERR, "%s(%d) open device %s fail", kFunc, __LINE__, szPath);
        return -1;
    }
    if (SmartReadValues(szPath, fd.Get(), pValues) != 0) {
        // SMART may be off: switched on, then asked once more.
        if (SmartEnable(szPath, fd.Get()) != 0) {
            qlibc::Log(LOG_ERR, "%s(%d) enable smart %s fail", kFunc, __LINE__, szPath);
            return -1;
        }
        if (SmartReadValues(szPath, fd.Get(), pValues) != 0) {
            qlibc::Log(LOG_ERR, "%s(%d) read value %s fail", kFunc, __LINE__, szPath);
            return -1;
        }
    }
    if (pThresholds != nullptr) {
        SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szPath);
        if (iface == sas_command_interface ||
            iface(fd.Get(), SMART_ATA_READ_THRESHOLDS, pThresholds) != 0 ||
            Checksum(pThresholds, 512) != 0) {
            qlibc::Log(LOG_ERR, "%s(%d) read threshhold %s fail", kFunc, __LINE__, szPath);
            return -1;
        }
    }
    return 0;
}
