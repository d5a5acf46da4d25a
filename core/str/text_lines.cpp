/*
 * Splits a text into views of its lines, without their "\n" or "\r\n".
 */
#include "core/cxx/text.h"

namespace qlibc {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // A final newline starts no further line: "a\r\n\nb\n" gives "a", "" and "b".
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

}  // namespace qlibc
