// The steps of the update mode that stand on the updater alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "updater/programs/programs.h"
#include "updater/road/update_steps.h"

int UPDTStepPlatform(UPDT_RUN *) {
    UPDT_LOG("This is X86 platform");
    return 0;
}

int UPDTStepOpenWorkDir(UPDT_RUN *pRun) {
    pRun->fdSavedDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pRun->fdSavedDir < 0) {
        int e = errno;
        UPDT_LOG("fail to open current directory. errno=%d, %s", e, strerror(e));
        return UPDT_ERR_OPEN_CWD;
    }
    return 0;
}

int UPDTStepEnterPatchDir(UPDT_RUN *pRun) {
    // The patch is the directory that holds the program, or "upd@te" on the
    // target volume when the program was started by a bare name.
    const std::string_view folder = qlibc::CutLast(pRun->szArgv0).parent;
    const bool bare = folder.empty();
    const std::string dir = bare ? std::string(pRun->szVolume) + "/upd@te" : std::string(folder);
    // The volume's folder is entered by the walk, never through a link on the
    // way: the patch's scripts run as root from there and its images go onto
    // the boot partition. The program's own folder is the one root started.
    bool entered;
    if (bare) {
        const qlibc::Fd walked(qlibc::dirs::OpenPath(dir));
        entered = walked.Ok() && fchdir(walked.Get()) == 0;
    } else {
        entered = chdir(dir.c_str()) == 0;
    }
    if (!entered) {
        int e = errno;
        UPDT_LOG("fail to chdir, errno = %d, %s", e, strerror(e));
        return UPDT_ERR_CHDIR_PATCH;
    }
    if (getcwd(pRun->szPatchDir, sizeof(pRun->szPatchDir)) == nullptr) pRun->szPatchDir[0] = '\0';
    return 0;
}

int UPDTStepBootLoader(UPDT_RUN *) {
    static const char kFunc[] = "DRAVRedBootUpdCheckAndApply";
    static const char kScript[] = "uboot_do_upd.sh";
    struct stat st;
    if (stat(kScript, &st) != 0) {
        QLIBC_LOG_IN_OP(LOG_ERR, "updater", kFunc, ": Skip bootloader update, no %s exists",
                        kScript);
        return 0;
    }
    // The patch's script, run by the shell as a file; its own status is the
    // script's business, only a shell that cannot start is a failure.
    if (UPDTRunScript(kScript) < 0) {
        QLIBC_LOG_IN_OP(LOG_ERR, "updater", kFunc, ":Execute %s Error", kScript);
        UPDT_LOG("fail to check if the uboot update is needed");
        return UPDT_ERR_BOOTLOADER;
    }
    return 0;
}

int UPDTStepSuccess(UPDT_RUN *pRun) {
    (void)UPDTProgressSet('C', 100);
    (void)UPDTProgressSet('R', 0);
    UPDT_LOG("Congratulation!! The update has been completed!!");
    UPDTLogWrite("Congratulation!! The update has been completed!!");
    pRun->stage = 'R';
    return 0;
}
