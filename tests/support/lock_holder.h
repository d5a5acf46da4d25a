// Another process that holds named locks while the test asks for them.
#pragma once

#include "core/qlibc.h"
#include "support/fork_child.h"

namespace testsupport {

// A child that takes the locks (bits and operation as QLIBCFileLock takes
// them, without waiting) and holds them until the holder is destroyed.
class NamedLockHolder : public HoldingChild {
  public:
    explicit NamedLockHolder(unsigned bitsAndOp)
        : HoldingChild([bitsAndOp] { return QLIBCFileLock(bitsAndOp, 0) == 0; }) {}
};

}  // namespace testsupport
