#include "core/cxx/text.h"

namespace qlibc {

std::string_view TrimQuoted(std::string_view text) {
    std::string_view word = TrimBlanks(text);
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        word = word.substr(1, word.size() - 2);
    return word;
}

}  // namespace qlibc
