#include "core/cxx/text.h"

namespace qlibc {

namespace {

// kBlanks, tested by hand: this trim runs for every line of a large file.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string_view TrimQuoted(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (e - b >= 2 && text[b] == '"' && text[e - 1] == '"') {
        ++b;
        --e;
    }
    return text.substr(b, e - b);
}

}  // namespace qlibc
