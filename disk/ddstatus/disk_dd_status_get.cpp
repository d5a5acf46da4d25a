/*
 * Finds the disk's live dd run and turns the two byte counts on the first line of its progress
 * file into whole MiB.
 */
#include <cstdio>

#include <string>

#include "core/cxx/small_file.h"
#include "disk/ddstatus/dd_status_internal.h"
#include "drav_disk.h"

int DRAVDiskDDStatusGet(const char *szDisk, uint64_t *pDoneMiB, uint64_t *pTotalMiB) {
    if (szDisk == nullptr || pDoneMiB == nullptr || pTotalMiB == nullptr) return -1;
    drav::disk::DDRun run;
    // With no live run the result is 0 too, and both outputs stay as the caller set them.
    if (!drav::disk::DiskDDStatusFileFind(szDisk, &run)) return 0;
    std::string line;  // "<bytes done>/<bytes in all>"
    (void)qlibc::FirstLineOf(run.file.Get(), &line, 63);
    unsigned long long done = 0, total = 0;
    if (sscanf(line.c_str(), "%llu/%llu", &done, &total) != 2) return -1;
    *pDoneMiB = done >> 20;
    *pTotalMiB = total >> 20;
    return 0;
}
