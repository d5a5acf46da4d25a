#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/cxx/text.h"

namespace {

// The listing line of a grep that looks for the name itself.
bool IsGrepFor(std::string_view line, std::string_view name) {
    const std::string bare = "grep " + std::string(name);
    const std::string quoted = "grep '" + std::string(name) + "'";
    return line.find(bare) != std::string_view::npos || line.find(quoted) != std::string_view::npos;
}

}  // namespace

int QLIBCPs(const char *szName, int *pPids, int room) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(0 <= room, "0 <= room") ||
        !QLIBC_CHECK_ARG(0 == room || nullptr != pPids, "0 == room || NULL != pPids"))
        return -1;
    std::string listing;
    int status = 0;
    if (!qlibc::proc::CaptureOutput({"/bin/ps", "-I", "-www"}, &listing, &status)) {
        // Without a descriptor for it the listing cannot be made; a ps that
        // cannot run lists nothing.
        if (errno == EMFILE || errno == ENFILE) return QLIBC_FAIL(QLIBC_E_READ);
        return 0;
    }
    const std::string_view name(szName);
    int count = 0;
    for (std::string_view line : qlibc::Lines(listing)) {
        if (line.find(name) == std::string_view::npos || IsGrepFor(line, name)) continue;
        // A line that does not begin with a pid (the heading) is no process.
        const std::string text(line);
        char *end = nullptr;
        long pid = strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || pid <= 0) continue;
        if (count < room) pPids[count] = static_cast<int>(pid);
        ++count;
    }
    return count;
}
