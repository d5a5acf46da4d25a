// What the copy of side files between kinds of file system shares.
#pragma once

#include "share/ea/ea_ops_internal.h"

namespace drav::ea {

// A character that FAT forbids in a name.
bool IsFatReserved(char c);

}  // namespace drav::ea
