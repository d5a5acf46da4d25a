/*
 * Copies at most cbMax bytes for display, with one '?' for each control or non-ASCII byte.
 */
#include "core/cxx/text.h"

namespace qlibc {

std::string Visible(std::string_view text, size_t cbMax) {
    std::string shown;
    for (unsigned char c : text.substr(0, cbMax))
        shown += IsControl(c) || c > 0x7f ? '?' : static_cast<char>(c);
    return shown;
}

}  // namespace qlibc
