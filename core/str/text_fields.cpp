/*
 * Splits a text at any of the delimiters into views that are valid only as long as the text's
 * memory.
 */
#include "core/cxx/text.h"

namespace qlibc {

std::vector<std::string_view> Fields(std::string_view text, std::string_view delims) {
    std::vector<std::string_view> fields;
    // Each field starts at a non-delimiter, so none is empty: ",a,,b," gives "a" and "b".
    size_t at = text.find_first_not_of(delims);
    while (at != std::string_view::npos) {
        size_t end = text.find_first_of(delims, at);
        fields.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : text.find_first_not_of(delims, end);
    }
    return fields;
}

}  // namespace qlibc
