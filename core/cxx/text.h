// Text that programs print and callers hand on: its lines, and the bytes that
// would end a line or a field early in a file another program parses.
#pragma once

#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

namespace qlibc {

// The lines of a text, each without its "\n" or "\r\n"; a last line without an
// end counts, an empty text has none.
std::vector<std::string_view> Lines(std::string_view text);

// True when the text holds CR, LF, another control byte below 0x20 or DEL.
bool HasControl(std::string_view text);

}  // namespace qlibc

#pragma GCC visibility pop
