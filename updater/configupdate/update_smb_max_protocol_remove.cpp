/*
 * Drops the "max protocol" key from the [global] section of one smb.conf: the section is loaded
 * into a hash, the key removed there and the whole section written back. The file is written only
 * if the key was present, so a second run changes nothing.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateSmbMaxProtocolRemove(const char *szFile) {
    qlibc::SzHashPtr global(QLIBCSzHashAlloc(1024));
    if (global == nullptr) {
        UPDT_LIB_LOG("Failed to alloc hash, (%m)" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // A result of 0 is a failure here too, unlike in UpdateSmsPasswdCrypt, where it ends the step
    // with 0.
    if (LoadSection(szFile, "global", &global) <= 0) {
        UPDT_LIB_LOG("QLIBCFileGetSection(%s, %s) fail (%m)" QLIBC_ERR_STATE_FMT, szFile, "global",
                     QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (QLIBCSzHashGetValue(global.get(), "max protocol") == nullptr) return 0;
    if (QLIBCSzHashRemoveKey(global.get(), "max protocol") == nullptr) {
        UPDT_LIB_LOG("Fail to QLIBCSzHashRemoveKey(%s) for [%s = %s]" QLIBC_ERR_STATE_FMT,
                     "max protocol", "smb2", szFile, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (QLIBCFileSetSection(szFile, "global", nullptr, global.get(), "\t%s=%s\n") != 1) {
        UPDT_LIB_LOG("QLIBCFileSetSection(%s, %s) fail" QLIBC_ERR_STATE_FMT, szFile, "global",
                     QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
