/*
 * Matches a key by its compact form: "Read List" becomes "readlist", index 5.
 */
#include "share/share/share_record_key.h"

#include "share/share/share_internal.h"

int drav::share::record_key::IndexOfCompact(std::string_view key) {
    char compact[kCompactMax];
    size_t n = 0;
    for (char c : key) {
        if (drav::share::IsSambaSpace(c)) continue;
        // The longest known compact form fills kCompactMax exactly, so one more byte rules out
        // every match.
        if (n == kCompactMax) return -1;
        compact[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view written(compact, n);
    for (size_t i = 0; i < kCount; ++i)
        if (kKnown[i].compact == written) return static_cast<int>(i);
    return -1;
}
