// Helpers shared by the swap-list modules.
#pragma once

#include <string>

#include "disk/disk/disk_internal.h"

namespace drav::disk {

inline constexpr char kInfoFile[] = "/etc/dravinfo.conf";
inline constexpr char kSwapKey[] = "swap_disks";

// The swap number of an internal disk ("%d" of its slot): 1; 0 for a disk
// that is not internal; -1 (logged) when it cannot be parsed.
int SwapNumberGet(const char *szDisk, std::string *pNumber,
                  std::source_location where = std::source_location::current());

// Splits the value at blanks into the list: false (logged) on failure.
bool SwapListSplit(const char *szValue, qlibc::SzListPtr *pList,
                   std::source_location where = std::source_location::current());

}  // namespace drav::disk
