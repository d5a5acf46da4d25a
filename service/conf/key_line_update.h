// The line of a configuration file found by a key it holds: replaced, appended
// or removed, as the crontab and the NTP configuration are edited.
#pragma once

#include <source_location>

namespace drav::conf {

// With szLine, the first line holding szKey (a non-comment line under 128
// bytes) is replaced by it, or szLine is appended when no line holds the key;
// without it, the first line holding the key is removed (none is no failure).
// Failures log "<opName> (<line>) Failed to <verb> line in <szWhat> (0x%x)" at
// the caller's line; 0 or -1.
int KeyLineUpdate(const char *szFile, const char *szWhat, const char *opName, const char *szKey,
                  const char *szLine, std::source_location where = std::source_location::current());

}  // namespace drav::conf
