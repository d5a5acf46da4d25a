// Helpers shared by the modules that follow a dd run on a disk.
#pragma once

#include <string>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"

namespace drav::disk {

// The progress file of a live dd run on a disk ("/tmp/dravdd.<name>.<pid>").
struct DDRun {
    std::string path;
    int pid = 0;
    // Root's own regular file of one link, open: /tmp is every account's, and
    // a file planted there is neither read nor trusted.
    qlibc::Fd file;
};

// The live run on the disk, the first in name order among root's own progress
// files (an account's entry at such a name is passed over): true when one is
// found. Root's own files of runs that are gone are removed on the way.
bool DiskDDStatusFileFind(const char *szDisk, DDRun *pRun);

}  // namespace drav::disk
