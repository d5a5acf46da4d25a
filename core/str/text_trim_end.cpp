/*
 * Shortens the view past its trailing blanks; a text of blanks alone becomes empty.
 */
#include "core/cxx/text.h"

namespace qlibc {

std::string_view TrimEnd(std::string_view text, std::string_view blanks) {
    size_t n = text.size();
    while (n > 0 && IsOneOf(text[n - 1], blanks)) --n;
    return text.substr(0, n);
}

}  // namespace qlibc
