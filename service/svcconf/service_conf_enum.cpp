#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

// The files of one directory read in name order; each record goes to the front.
int EnumDir(const char *szDir, DRAV_SERVICE_CONF **ppList) {
    std::vector<std::string> names;
    const auto each = [&names](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        names.emplace_back(m.name);
        return false;
    };
    if (!qlibc::dirs::EachEntryInRootDir(szDir, each)) return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    std::sort(names.begin(), names.end());
    int count = 0;
    for (const std::string &name : names) {
        std::string path = std::string(szDir) + "/" + name;
        // A FIFO or a device would block or mislead the reader: only regular files count.
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            QLIBC_LOG(LOG_ERR, "%s is not a regular file", path.c_str());
            continue;
        }
        if (DRAVServiceConfGet(path.c_str(), ppList) == 0) ++count;
    }
    return count;
}

}  // namespace

int DRAVServiceConfEnum(DRAV_SERVICE_CONF **ppList, int dirBits) {
    if (ppList == nullptr || (dirBits & 3) == 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    int count = 0;
    if (dirBits & 1) count += EnumDir(drav::svcconf::kSystemDir, ppList);
    if (dirBits & 2) count += EnumDir(drav::svcconf::kPackageDir, ppList);
    return count;
}
