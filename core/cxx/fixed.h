// Copies of a text into a fixed-size field. Each site picks the one its record
// calls for: a field that must hold the whole text, or one that keeps what fits.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>

#pragma GCC visibility push(default)

namespace qlibc {

// The whole text and its NUL into the field of cb bytes; false, with the field
// left as it was, when the text does not fit (a cut name would name something else).
[[nodiscard]] inline bool CopyWhole(char *dst, size_t cb, std::string_view src) {
    if (src.size() >= cb) return false;
    // An empty view may hold no text at all, and memcpy takes no null pointer.
    if (!src.empty()) memcpy(dst, src.data(), src.size());
    dst[src.size()] = '\0';
    return true;
}
template <size_t N>
[[nodiscard]] bool CopyWhole(char (&dst)[N], std::string_view src) {
    return CopyWhole(dst, N, src);
}

// As much of the text as the field of cb bytes holds (cb - 1 bytes) and a NUL, as
// strlcpy does; a field of no bytes is left alone. Whether the text went in whole.
inline bool CopyCut(char *dst, size_t cb, std::string_view src) {
    if (cb == 0) return src.empty();
    size_t n = src.size() < cb ? src.size() : cb - 1;
    if (n != 0) memcpy(dst, src.data(), n);
    dst[n] = '\0';
    return n == src.size();
}
template <size_t N>
bool CopyCut(char (&dst)[N], std::string_view src) {
    return CopyCut(dst, N, src);
}
// The same for a field whose size a C caller gives as an int: a size of 0 or
// less leaves the field alone. (Only for int: other sizes take the one above.)
template <typename Int>
requires std::same_as<Int, int>
bool CopyCut(char *dst, Int cb, std::string_view src) {
    return CopyCut(dst, cb > 0 ? static_cast<size_t>(cb) : 0, src);
}

}  // namespace qlibc

#pragma GCC visibility pop
