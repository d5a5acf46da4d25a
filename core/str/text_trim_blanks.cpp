/*
 * Skips the blanks at the start and leaves the end to TrimEnd, without copying the text.
 */
#include "core/cxx/text.h"

namespace qlibc {

std::string_view TrimBlanks(std::string_view text, std::string_view blanks) {
    size_t first = 0;
    while (first < text.size() && IsOneOf(text[first], blanks)) ++first;
    return TrimEnd(text.substr(first), blanks);
}

}  // namespace qlibc
