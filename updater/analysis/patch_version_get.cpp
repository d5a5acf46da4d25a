/*
 * Fills the caller's struct from a patch's VERSION file. The file itself is examined first, then
 * the keys are read as text, and only after that are they converted to numbers and checked
 * together. A failure past the parameter check returns -1 with a code in pErr.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "updater/analysis/analysis_internal.h"

int UPDTPatchVersionGet(const char *szDir, UPDT_PATCH_VERSION *pVer, int *pErr) {
    using namespace updt;
    if (szDir == nullptr || pVer == nullptr || pErr == nullptr) {
        UPDT_LOG("bad parameters");
        return -1;
    }
    char file[512];
    snprintf(file, sizeof(file), "%s/%s", szDir, "VERSION");
    struct stat st;
    // The mode test looks at the owner's read bit, not at what this process may do, so even root
    // is refused a file of mode 0000. An empty file is refused too.
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IRUSR) ||
        st.st_size <= 0) {
        UPDT_LOG("the file [%s]", file);
        *pErr = UPDT_ERR_READ_PATCH_VERSION;
        return -1;
    }
    char unique[33], major[5], minor[5], phase[17], build[9], extract[128], package[128],
        indexdb[128];
    if (!ReadKey(file, "unique", unique, sizeof(unique))) {
        *pErr = UPDT_ERR_READ_PATCH_MODEL;
        return -1;
    }
    const KeyField keys[] = {
        {"majorversion", major, sizeof(major), "Fail to read new major version"},
        {"minorversion", minor, sizeof(minor), "Fail to read new minor version"},
        {"buildphase", phase, sizeof(phase), "Fail to read new build phase"},
        {"buildnumber", build, sizeof(build), "Fail to read new build number"},
        {"extractsize", extract, sizeof(extract), "Fail to get patch size"},
        {"packageextractsize", package, sizeof(package), "Fail to get package size"},
        {"indexdbextractsize", indexdb, sizeof(indexdb), "Fail to get indexdb size"},
    };
    // The row that comes back carries its own log text, so one branch serves all seven keys.
    if (const KeyField *bad = FirstUnreadable(file, keys)) {
        UPDT_LOG("%s", bad->failure);
        *pErr = UPDT_ERR_READ_PATCH_VERSION;
        return -1;
    }
    snprintf(pVer->unique, sizeof(pVer->unique), "%.32s", unique);
    pVer->majorversion = Decimal(major);
    pVer->minorversion = Decimal(minor);
    pVer->buildphase = Decimal(phase);
    pVer->buildnumber = Decimal(build);
    pVer->version = VersionOf(pVer->majorversion, pVer->minorversion);
    // Text without a leading number yields 0 and a number too large yields LLONG_MAX, so later
    // sums on these sizes must allow for overflow.
    pVer->extractsize = strtoll(extract, nullptr, 10);
    pVer->packageextractsize = strtoll(package, nullptr, 10);
    pVer->indexdbextractsize = strtoll(indexdb, nullptr, 10);
    // The struct is already filled at this point, so a caller may use it only after a return of 0.
    if (!VersionValid(pVer->buildnumber, pVer->version)) {
        UPDT_LOG("bad buildnumber or version of patch in [%s]: %s, %s, %s", file, build, major,
                 minor);
        *pErr = UPDT_ERR_READ_PATCH_VERSION;
        return -1;
    }
    return 0;
}
