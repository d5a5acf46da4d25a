#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "storage/raid/raid_internal.h"

int DRAVRaidTestSizeLimitGet(unsigned *pKiB) {
    if (pKiB == nullptr) return 0;
    *pKiB = 0;
    std::vector<std::string> names;
    if (!drav::raid::GlobSorted("/tmp/volume.*", &names) || names.empty()) return 0;
    // A test facility under a directory anyone may write: only root's own
    // regular file counts, and only a limit that fits.
    const std::string &first = names.front();
    struct stat st;
    if (lstat(first.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) return 0;
    const char *digits = strrchr(first.c_str(), '.') + 1;
    char *end = nullptr;
    unsigned long n = strtoul(digits, &end, 10);
    if (end == digits || *end != '\0' || n < 1 || n > (0xFFFFFFFFul >> 20)) return 0;
    *pKiB = static_cast<unsigned>(n << 20);
    return 1;
}
