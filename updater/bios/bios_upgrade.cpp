#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/fs.h"
#include "core/platform/machine.h"
#include "updater/programs/programs.h"
#include "updater/analysis/analysis.h"
#include "updater/bios/bios.h"

namespace {

constexpr const char kImage[] = "bios.ROM";
constexpr const char kImage100[] = "bios100.ROM";
constexpr const char kModuleLink[] = "amifldrv_mod.o";
constexpr const char kModule64[] = "amifldrv_mod64.o";
constexpr const char kSystemModule[] = "/lib/modules/amifldrv_mod.o";

// szLink becomes a symbolic link to szTarget, replacing what was there.
bool Relink(const char *szTarget, const char *szLink) {
    if (unlink(szLink) != 0 && errno != ENOENT) return false;
    return symlink(szTarget, szLink) == 0;
}

// A BIOS version from a report of the flash tool, read with the appliance's key
// reader (no shell: the key is one argument): its first line, at most 7
// characters, as a decimal number. False when the reader cannot be run.
bool ReportVersion(const char *szReport, const char *szKey, int *pVersion) {
    std::string out;
    int status;
    if (!qlibc::proc::CaptureOutput({"/bin/get_key_value", szReport, szKey}, &out, &status, 7))
        return false;
    *pVersion = atoi(out.substr(0, std::min<size_t>(out.find('\n'), 7)).c_str());
    return true;
}

struct Tool {
    const char *szModule;  // the module the tool loads, as kModuleLink
    const char *szTool;
};

// The tool and module for the running kernel; -1 after the log line when the
// patch lacks one of them.
int ChooseTool(const struct utsname &name, Tool *pTool) {
    bool is64 = strstr(name.machine, "x86_64") != nullptr;
    if (is64) UPDT_LOG("Kernel Version: %s\n", name.release);
    const char *needed[3] = {kImage, nullptr, nullptr};
    if (!is64) {
        *pTool = {"amifldrv_mod32.o", "afulnx_26_32"};
        needed[1] = "amifldrv_mod32.o";
        needed[2] = "afulnx_26_32";
    } else if (strstr(name.release, "2.6.32") != nullptr) {
        *pTool = {"amifldrv_mod64_2_6_32.o", "afulnx_26_64"};
        needed[1] = "amifldrv_mod64_2_6_32.o";
        needed[2] = "afulnx_26_64";
    } else if (strstr(name.release, "3.2.11") != nullptr) {
        *pTool = {"amifldrv_mod64_3_2_11.o", "afulnx_26_64"};
        needed[1] = "amifldrv_mod64_3_2_11.o";
        needed[2] = "afulnx_26_64";
    } else {
        *pTool = {kModule64, "afulnx_26_64"};
        needed[1] = "afulnx_26_64";
    }
    for (const char *file : needed) {
        if (file != nullptr && !qlibc::Exists(file)) {
            UPDT_LOG("Bios upgrade needed file is not exist");
            return -1;
        }
    }
    if (pTool->szModule != kModule64) return 0;
    // Any other 64-bit kernel: the system's own module wins over the patch's.
    if (qlibc::Exists(kSystemModule)) {
        if (!Relink(kSystemModule, kModule64)) {
            UPDT_LOG("fail to link bios module");
            return -1;
        }
    } else if (!qlibc::Exists(kModule64)) {
        UPDT_LOG("Bios upgrade needed kernel module is not exist");
        return -1;
    }
    return 0;
}

// Old appliances of two models time out in the installer after this flash.
bool SkipForModel(void) {
    UPDT_SYS_INFO sys;
    memset(&sys, 0, sizeof(sys));
    int code = 0;
    if (UPDTSysInfoGet("/", &sys, &code) != 0) return false;
    return sys.buildnumber <= 2378 && (strcmp(sys.unique, "dravonix_kelvadon_hn5846kv+") == 0 ||
                                       strcmp(sys.unique, "dravonix_kelvadon_hn27846kv+") == 0);
}

}  // namespace

int UPDTBiosUpgrade(int blNetInstall) {
    if (UPDTIsEfiBiosBoard()) return UPDTBiosEfiSchedule();

    const qlibc::platform::MachineOps &machine = qlibc::platform::Machine();
    if (machine.makeNode("/dev/mem", S_IFCHR | UPDT_BIOS_NODE_MODE, makedev(1, 1)) != 0 &&
        errno != EEXIST) {
        UPDT_LOG("fail to mknod /dev/mem, errno=%d", errno);
        return -1;
    }
    struct utsname name;
    if (machine.getUname(&name) != 0) {
        UPDT_LOG("fail to get architecture type");
        return -1;
    }
    Tool tool;
    if (ChooseTool(name, &tool) != 0) return -1;
    if (!Relink(tool.szModule, kModuleLink)) {
        UPDT_LOG("fail to rename bios module");
        return -1;
    }

    int oldVersion = 0;
    if (UPDTSystem((std::string("./") + tool.szTool + " /s > old_bios_ver").c_str()) != 0 ||
        !ReportVersion("old_bios_ver", "System ROM ID", &oldVersion)) {
        UPDT_LOG("failed to get old BIOS version");
        return -1;
    }
    if (oldVersion > 99) {
        if (!qlibc::Exists(kImage100)) {
            UPDT_LOG("Bios upgrade needed file is not exist");
            return -1;
        }
        if (rename(kImage100, kImage) != 0) {
            UPDT_LOG("fail to rename bios image");
            return -1;
        }
    }
    int newVersion = 0;
    if (UPDTSystem(
            (std::string("./") + tool.szTool + " " + kImage + " /u > new_bios_ver").c_str()) != 0 ||
        !ReportVersion("new_bios_ver", "ROM File ROM ID", &newVersion)) {
        UPDT_LOG("failed to get new BIOS version");
        return -1;
    }
    if (oldVersion >= newVersion) return 0;
    if (oldVersion <= 99 && blNetInstall && SkipForModel()) {
        UPDT_LOG("Skip BIOS upgrade, this version will cause Findrel timeout");
        return 0;
    }
    std::string flash = std::string("./") + tool.szTool + " " + kImage + " /p /b /n /x";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (UPDTSystem(flash.c_str()) == 0) {
            UPDT_LOG("BIOS upgrade finished!");
            return 1;
        }
    }
    UPDT_LOG("fail execute %s %s", tool.szTool, kImage);
    return -1;
}
