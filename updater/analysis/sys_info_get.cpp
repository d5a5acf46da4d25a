/*
 * Reads the model and version of the system under a given root from two files: the model name from
 * dravinfo.conf, the four version numbers from VERSION. The code left in pErr tells which of the
 * two reads failed.
 */
#include <cstdio>

#include "core/cxx/fixed.h"
#include "updater/analysis/analysis_internal.h"

int UPDTSysInfoGet(const char *szRoot, UPDT_SYS_INFO *pInfo, int *pErr) {
    using namespace updt;
    // With a null argument pErr is left unwritten, so the caller learns only the -1.
    if (szRoot == nullptr || pInfo == nullptr || pErr == nullptr) {
        UPDT_LOG("bad parameters");
        return -1;
    }
    char infoFile[512], versionFile[512];
    // The root may be "/" as well as a mount point: the extra slashes this gives, as in
    // "///etc.defaults/VERSION", do not change the path.
    snprintf(infoFile, sizeof(infoFile), "%s/%s", szRoot, "/etc.defaults/dravinfo.conf");
    snprintf(versionFile, sizeof(versionFile), "%s/%s", szRoot, "/etc.defaults/VERSION");
    char unique[33], major[5], minor[5], phase[17], build[9];
    if (!ReadKey(infoFile, "unique", unique, sizeof(unique))) {
        UPDT_LOG("fail to read company in %s", infoFile);
        *pErr = UPDT_ERR_READ_MODEL;
        return -1;
    }
    const KeyField keys[] = {
        {"majorversion", major, sizeof(major), "major version"},
        {"minorversion", minor, sizeof(minor), "minor version"},
        {"buildphase", phase, sizeof(phase), "buildphase"},
        {"buildnumber", build, sizeof(build), "buildnumber"},
    };
    if (const KeyField *bad = FirstUnreadable(versionFile, keys)) {
        // Here the failure field holds just the name of the value, which completes this message.
        UPDT_LOG("fail to read %s in %s", bad->failure, versionFile);
        *pErr = UPDT_ERR_READ_VERSION;
        return -1;
    }
    qlibc::CopyCut(pInfo->unique, unique);
    pInfo->majorversion = Decimal(major);
    pInfo->minorversion = Decimal(minor);
    pInfo->buildphase = Decimal(phase);
    pInfo->buildnumber = Decimal(build);
    pInfo->version = VersionOf(pInfo->majorversion, pInfo->minorversion);
    if (!VersionValid(pInfo->buildnumber, pInfo->version)) {
        UPDT_LOG("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, build, major,
                 minor);
        *pErr = UPDT_ERR_READ_VERSION;
        return -1;
    }
    return 0;
}
