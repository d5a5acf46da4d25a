#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateSmbMaxProtocolRemove(const char *szFile) {
    Hash global;
    if (global.p == nullptr) {
        UPDT_LIB_LOG("Failed to alloc hash, (%m)[0x%04X %s:%d]", UPDT_ERR_STATE);
        return -1;
    }
    if (LoadSection(szFile, "global", &global) <= 0) {
        UPDT_LIB_LOG("QLIBCFileGetSection(%s, %s) fail (%m)[0x%04X %s:%d]", szFile, "global",
                     UPDT_ERR_STATE);
        return -1;
    }
    if (QLIBCSzHashGetValue(global.p, "max protocol") == nullptr) return 0;
    if (QLIBCSzHashRemoveKey(global.p, "max protocol") == nullptr) {
        UPDT_LIB_LOG("Fail to QLIBCSzHashRemoveKey(%s) for [%s = %s][0x%04X %s:%d]", "max protocol",
                     "smb2", szFile, UPDT_ERR_STATE);
        return -1;
    }
    if (QLIBCFileSetSection(szFile, "global", nullptr, global.p, "\t%s=%s\n") != 1) {
        UPDT_LIB_LOG("QLIBCFileSetSection(%s, %s) fail[0x%04X %s:%d]", szFile, "global",
                     UPDT_ERR_STATE);
        return -1;
    }
    return 0;
}
