#include "core/cxx/text.h"

namespace qlibc {

std::string_view TrimEnd(std::string_view text, std::string_view blanks) {
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

}  // namespace qlibc
