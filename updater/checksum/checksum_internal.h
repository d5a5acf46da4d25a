// Field splitting shared by the checksum readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace checksum {

inline constexpr size_t kNumberField = 15;
inline constexpr size_t kNameField = 255;

// Fields are separated by runs of blanks and tabs and end at a blank, a tab, a
// newline or the end of the line; a field longer than its limit is cut there
// and its rest begins the next field.
class Fields {
  public:
    explicit Fields(const char *szLine) : p_(szLine) {}
    bool Next(std::string *pOut, size_t limit = kNumberField) {
        while (*p_ == ' ' || *p_ == '\t') ++p_;
        if (*p_ == '\0' || *p_ == '\n') return false;
        const char *start = p_;
        while (*p_ != '\0' && *p_ != ' ' && *p_ != '\t' && *p_ != '\n' &&
               static_cast<size_t>(p_ - start) < limit)
            ++p_;
        pOut->assign(start, static_cast<size_t>(p_ - start));
        return true;
    }

  private:
    const char *p_;
};

// A decimal field as a 32-bit value (what does not fit wraps, as in the
// stored 32-bit sums).
inline int32_t Decimal(const std::string &s) {
    return static_cast<int32_t>(static_cast<uint32_t>(strtoll(s.c_str(), nullptr, 10)));
}

}  // namespace checksum
