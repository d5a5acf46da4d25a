#include <sys/stat.h>

#include <algorithm>

#include "share/copy/copy_internal.h"

namespace drav::copy {

Taken::Stamp Taken::StampOf(const struct stat &st) {
    // A directory changes with what is put in or taken out of it: its own
    // entries answer for that.
    if (S_ISDIR(st.st_mode)) return {static_cast<uint64_t>(st.st_ino), 0, -1};
    return {static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size)};
}

void Taken::Add(const struct stat &st) {
    stamps_.push_back(StampOf(st));
    sorted_ = false;
}

bool Taken::Has(const struct stat &st) {
    if (!sorted_) {
        std::sort(stamps_.begin(), stamps_.end());
        sorted_ = true;
    }
    return std::binary_search(stamps_.begin(), stamps_.end(), StampOf(st));
}

}  // namespace drav::copy
