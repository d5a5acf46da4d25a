#include "share/share/share_record_key.h"

#include "share/share/share_internal.h"

std::string_view drav::share::record_key::KeyOfCompact(std::string_view key) {
    char compact[kCompactMax];
    size_t n = 0;
    for (char c : key) {
        if (drav::share::IsSambaSpace(c)) continue;
        if (n == kCompactMax) return key;
        compact[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view written(compact, n);
    for (const Known &k : kKnown)
        if (k.compact == written) return k.key;
    return key;
}
