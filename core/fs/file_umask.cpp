/*
 * Finds the process's file mode mask, from /proc where possible because reading there changes
 * nothing.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/fs.h"
#include "core/cxx/text.h"

namespace qlibc {

mode_t Umask() {
    std::string status;
    if (file::ReadWhole("/proc/self/status", &status) == 0) {
        for (std::string_view line : Lines(status)) {
            if (!line.starts_with("Umask:")) continue;
            const std::string digits(TrimBlanks(line.substr(6)));
            char *end = nullptr;
            // The digits are octal: "0022" gives 18, which is 022.
            const unsigned long mask = strtoul(digits.c_str(), &end, 8);
            if (!digits.empty() && *end == '\0' && mask <= 0777) return static_cast<mode_t>(mask);
            break;
        }
    }
    // umask can only report the mask by setting one, so it is zero until the next call restores
    // it.
    const mode_t mask = umask(0);
    (void)umask(mask);
    return mask;
}

}  // namespace qlibc
