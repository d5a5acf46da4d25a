#include "core/platform/seam.h"

#include <sys/stat.h>

#include <cstdio>

namespace qlibc::platform {

bool MachineFixturePresent() {
    struct stat st;
    return stat(kMachineFixtureDir, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FixturePath(const char *szName) {
    return std::string(kMachineFixtureDir) + "/" + szName;
}

void FixtureRecord(const std::string &line) {
    if (FILE *f = fopen(FixturePath("calls").c_str(), "ae")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

}  // namespace qlibc::platform
