// Helpers shared by the modules that follow a dd run on a disk.
#pragma once

#include <string>

#include "core/cxx/log.h"

namespace drav::disk {

// The progress file of the live dd run on the disk ("/tmp/dravdd.<name>.<pid>")
// and its pid: true when one is found. Files of runs that are gone are removed
// on the way.
bool DiskDDStatusFileFind(const char *szDisk, std::string *pPath, int *pPid);

}  // namespace drav::disk
