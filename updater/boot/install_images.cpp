#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "updater/analysis/analysis.h"
#include "updater/boot/boot.h"
#include "updater/configupdate/configupdate.h"

namespace {

constexpr const char kWorkFile[] = "/tmp/" UPDT_CHECKSUM_FILE ".tmp";
constexpr const char kBootChecksum[] = DRAV_BOOT_MOUNT "/" UPDT_CHECKSUM_FILE;

}  // namespace

// The image names are the table's own and the patch is the working
// directory, so these command lines carry nothing from outside.
int UPDTInstallImages(const char *szPatchDir, int blReinstall) {
    UPDT_SYS_INFO sys;
    UPDT_PATCH_VERSION patch;
    memset(&sys, 0, sizeof(sys));
    memset(&patch, 0, sizeof(patch));
    int code = 0;
    if (UPDTSysInfoGet("/", &sys, &code) != 0) {
        UPDT_LOG("Failed to get sys (/) info");
        return code;
    }
    if (UPDTPatchVersionGet(szPatchDir, &patch, &code) != 0) {
        UPDT_LOG("Failed to get patch (%s) info", szPatchDir);
        return code;
    }
    (void)unlink(kWorkFile);
    for (int i = 0; i < g_patchInfoCount; ++i) {
        const PATCHINFO &row = g_patchInfo[i];
        if (!row.fneedupdate || strcmp(row.file, UPDT_CHECKSUM_FILE) == 0) continue;
        if (!blReinstall) {
            std::string grep = std::string("/bin/grep -i ") + row.file + " " + UPDT_CHECKSUM_FILE +
                               " >> " + kWorkFile;
            if (UPDTSystem(grep.c_str()) != 0) {
                UPDT_LOG("Fail to get checksum. [%s]", grep.c_str());
                return -1;
            }
        } else if (sys.buildnumber == patch.buildnumber &&
                   UPDTChecksumLineReplace(UPDT_CHECKSUM_FILE, kBootChecksum, row.file) != 0) {
            UPDT_LOG("Fail to get update [%s] to checksum.drav.", row.file);
            return -1;
        }
        if (UPDTSystem((std::string("/bin/cp -f ") + row.file + " " + DRAV_BOOT_MOUNT).c_str()) !=
            0) {
            UPDT_LOG("fail to install patch.");
            return -1;
        }
    }
    if (blReinstall) return 0;
    std::string cp = std::string("/bin/cp -f ") + kWorkFile + " " + kBootChecksum;
    if (int rc = UPDTExecute(cp.c_str()); rc != 0) {
        UPDT_LOG("Cmd [%s] fail, ret = %d [%m]", cp.c_str(), rc);
        return -1;
    }
    return 0;
}
