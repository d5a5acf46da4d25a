/*
 * Cuts the line at its first newline; with alsoCR a final '\r' goes too, even without a newline.
 */
#include "core/cxx/text.h"

namespace qlibc {

std::string_view WithoutNewline(std::string_view line, bool alsoCR) {
    size_t nl = line.find('\n');
    if (nl != std::string_view::npos) line = line.substr(0, nl);
    if (alsoCR && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace qlibc
