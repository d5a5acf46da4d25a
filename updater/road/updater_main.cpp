/*
 * Parses the command line into one UPDT_RUN and hands it to a single mode, whose result becomes
 * the exit status. Defaults are set before the options are read, so an option overrides them, and
 * the kind of install is read from the file system before a mode is chosen. The disk check is
 * tested first, then the configuration upgrade, and the update road runs when neither was asked
 * for.
 */
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/fs.h"
#include "updater/updater.h"

namespace {

void PrintUsage() {
    printf("KVX updater: upgrades this appliance from an unpacked upgrade patch.\n");
    printf(
        "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start]"
        "[-p version file]] [-d vol]\n");
    printf(" -g: for group update\n");
    printf(" -c: Do configuration upgrade\n");
    printf(" -p: version file path for '-c' option \n");
    printf(" -v: specify an avaible volume for upgrade task.\n");
    printf(
        " -x: decompress hda1.tgz to DravUpgrade.tar, default to mv hda1.tgz to "
        "DravUpgrade.tar.gz\n");
    printf(" -d: specify an upd@ter path and check version of system on disk.\n");
    fflush(stdout);
}

// The mode's own status, taken modulo 256 as the exit status.
int ExitStatus(int code) {
    // The mask keeps the low eight bits: -1 becomes 255, while 19 stays 19.
    return code & 0xFF;
}

// A mode that is null in the table ends here with status 255 instead of a call through a null
// pointer.
int RunMode(UPDT_RUN *pRun, int (*pfnMode)(UPDT_RUN *), const char *szMode) {
    if (pfnMode == nullptr) {
        UPDT_LOG("%s is not available in this updater", szMode);
        return ExitStatus(UPDT_ERR_FAILED);
    }
    return ExitStatus(pfnMode(pRun));
}

}  // namespace

int UPDTMain(int argc, char **argv, const UPDT_MODES *pModes) {
    UPDT_RUN run;
    memset(&run, 0, sizeof(run));
    run.stage = 'A';
    // Descriptor 0 is valid, so the zero left by memset would make the end of the road change to
    // it and close it.
    run.fdSavedDir = -1;
    run.szArgv0 = argc > 0 ? argv[0] : "updater";

    UPDT_LOG("Start of the updater...");
    (void)UPDTProgressSet('A', 0);
    UPDTLogRotate();
    UPDTLogWrite("Start of the update...");
    qlibc::CopyCut(run.szVolume, "/volume1");

    optind = 0;  // a full reset of getopt, so that a process may run more than once
    for (int c; (c = getopt(argc, argv, "hgxv:r:c:p:d:")) != -1;) {
        switch (c) {
            case 'h':
                PrintUsage();
                return 0;
            case 'g':
                run.flags |= UPDT_FLAG_GROUP;
                break;
            case 'x':
                run.flags |= UPDT_FLAG_DECOMPRESS;
                break;
            case 'v':
                qlibc::CopyCut(run.szVolume, optarg);
                break;
            // -v, -r and -d write the same field, so the last one given decides the volume.
            case 'r':
                run.flags |= UPDT_FLAG_REINSTALL;
                qlibc::CopyCut(run.szVolume, optarg);
                break;
            case 'c':
                run.flags |= UPDT_FLAG_CONFIG;
                qlibc::CopyCut(run.szEvent, optarg);
                break;
            case 'p':
                qlibc::CopyCut(run.szVersionFile, optarg);
                break;
            case 'd':
                run.flags |= UPDT_FLAG_DISKCHECK;
                qlibc::CopyCut(run.szVolume, optarg);
                break;
            default:
                UPDT_LOG("updater: invalid option [%c]", c);
                return ExitStatus(UPDT_ERR_FAILED);
        }
    }
    // A missing /initrd counts as a network install: the disk check requires it, and road steps
    // marked UPDT_SKIP_NETINSTALL are passed over.
    run.blNetInstall = !qlibc::Exists("/initrd");

    if (run.flags & UPDT_FLAG_DISKCHECK) {
        if (!run.blNetInstall) {
            UPDT_LOG("Bad parameters: is network install: %d", run.blNetInstall);
            return ExitStatus(UPDT_ERR_FAILED);
        }
        return RunMode(&run, pModes->pfnDiskCheck, "the disk check");
    }
    if (run.flags & UPDT_FLAG_CONFIG)
        return RunMode(&run, pModes->pfnConfigUpgrade, "the configuration upgrade");
    // The null mode is passed on purpose, to get the log line and status 255 from RunMode.
    if (pModes->pUpdate == nullptr) return RunMode(&run, nullptr, "the update");
    return ExitStatus(UPDTRunRoad(&run, pModes->pUpdate));
}
