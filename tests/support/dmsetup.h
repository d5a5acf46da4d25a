// The device-mapper tool's stand-in at "/sbin/dmsetup": it logs its call like
// every stand-in, appends "<verb> <name>\t<table>" to kDmsetupTables for the
// table it reads from standard input (create, reload), makes the target's node
// under "/dev/mapper" as a copy of a block device on create and removes it on
// remove. A verb listed in kDmsetupFail, one a line, exits 1.
#pragma once

#include <string>

namespace testsupport {

inline constexpr const char *kDmsetupTables = "/tmp/dmsetup.tables";
inline constexpr const char *kDmsetupFail = "/tmp/dmsetup.fail";

void InstallDmsetup(const std::string &blockDevice);

}  // namespace testsupport
