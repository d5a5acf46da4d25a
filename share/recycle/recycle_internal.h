// What the recycle-bin settings share: the share read, one status bit set
// anew and the record stored back under its own name.
#pragma once

#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::recycle {

// 0 or -1. With onlyWhenChanged a bit that already holds the value writes nothing.
int ShareStatusBitSet(const char *szShare, unsigned bit, bool on, bool onlyWhenChanged);

}  // namespace drav::recycle
