// Helpers of the date texts.
#pragma once

#include <string_view>

#include "scheduler/scheduler_internal.h"

namespace drav::sched {

// Whether the text holds only digits and the separator.
inline bool OnlyDigitsAnd(std::string_view text, char sep) {
    for (char c : text)
        if (c != sep && (c < '0' || c > '9')) return false;
    return true;
}

}  // namespace drav::sched
