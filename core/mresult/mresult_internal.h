// Sizes shared by the multi-result operations.
#pragma once

#include <cstddef>

#include "core/qlibc.h"

namespace qlibc::mresult {

constexpr int kFirstSize = 80;
// The three header fields and a spare word come before the room for the items.
constexpr int kHeaderNeed = 16;
static_assert(offsetof(QLIBMRESULT, coreError) == 12);

}  // namespace qlibc::mresult
