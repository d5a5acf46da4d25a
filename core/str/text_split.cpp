/*
 * Splits at every sep and keeps empty fields: "a,,b" gives three, an empty text one.
 */
#include "core/cxx/text.h"

namespace qlibc {

std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t at = text.find(sep);
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

}  // namespace qlibc
