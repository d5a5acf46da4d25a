/*
 * Turns a comma-separated list of names into a string of '1' and '0', one character per table
 * entry in table order. The string lies in a static buffer that the next call overwrites.
 */
#include <strings.h>

#include <cstring>
#include <string_view>

#include "scheduler/scheduler_internal.h"

namespace {

// Whether the comma-separated list names the name, caselessly.
bool Listed(std::string_view list, const char *szName) {
    size_t len = strlen(szName);
    for (size_t begin = 0;;) {
        size_t end = list.find(',', begin);
        std::string_view item =
            list.substr(begin, end == std::string_view::npos ? end : end - begin);
        // The sizes must agree too, so "Mon" does not match the item "Monday"; blanks around an
        // item count as part of it.
        if (item.size() == len && strncasecmp(item.data(), szName, len) == 0) return true;
        if (end == std::string_view::npos) return false;
        begin = end + 1;
    }
}

}  // namespace

const char *DRAVSchedFlagsFromNames(const char *szNames, const char *const *names, int count) {
    static char flags[4096];
    if (szNames == nullptr || names == nullptr || count <= 0 || szNames[0] == '\0') return nullptr;
    // The flags and their NUL fit the buffer, or nothing is written.
    if (count > static_cast<int>(sizeof(flags)) - 1) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    for (int i = 0; i < count; ++i)
        flags[i] = names[i] != nullptr && Listed(szNames, names[i]) ? '1' : '0';
    flags[count] = '\0';
    return flags;
}
