// What the join steps share.
#pragma once

#include <source_location>

#include "service/win/win_internal.h"

namespace drav::win {

// The fields of a comma-separated list, empty ones kept.
std::vector<std::string> SplitCommas(std::string_view list);

// A NetBIOS name, realm or DC list holding a line end or another control byte
// would add lines of its own to the files the join writes: refused (0x0D00 at
// the caller's place, state "Error System." under szStep) before any is opened.
bool JoinFieldsClean(const DRAV_WIN_JOIN_INFO &work, const char *szStep,
                     const std::source_location &where = std::source_location::current());

}  // namespace drav::win
