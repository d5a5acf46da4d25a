#include "core/cxx/text.h"

namespace qlibc {

std::string_view TrimBlanks(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return text.substr(text.size());
    return TrimEnd(text.substr(first), blanks);
}

}  // namespace qlibc
