#include <cstring>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateSmsOrange(void) {
    static const char kFile[] = "/usr/drav/etc/dravsms.conf";
    // The withdrawn provider's own section goes; its absence is no failure.
    if (QLIBCFileRemoveSection(kFile, "Orange") < 0) {
        UPDT_LIB_LOG("Failed to remove section [%s] from %s" QLIBC_ERR_STATE_FMT, "Orange", kFile,
                     QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(1024));
    const char *server = nullptr;
    // A long value is no read failure: it is no "Orange" either.
    if (LoadSection(kFile, "dravsms", &section) <= 0 ||
        (server = QLIBCSzHashGetValue(section.get(), "server")) == nullptr) {
        UPDT_LIB_LOG("Failed to get section value [%s] from %s in %s" QLIBC_ERR_STATE_FMT, "server",
                     "dravsms", kFile, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (strcmp(server, "Orange") != 0) return 0;
    // The active settings move to the provider that replaces it, in one write.
    if (!SetValues(
            &section,
            {{"sms_enable", "no"}, {"server", "clickatell"}, {"user", ""}, {"passwd", ""}}) ||
        QLIBCFileSetSection(kFile, "dravsms", nullptr, section.get(), "\t%s=\"%s\"\n") != 1) {
        UPDT_LIB_LOG("Failed to set section value [%s] from %s in %s" QLIBC_ERR_STATE_FMT,
                     "sms_enable", "dravsms", kFile, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
