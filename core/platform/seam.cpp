/*
 * Finds the fixture directory and builds the paths of its files for the seams.
 */
#include "core/platform/seam.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/cxx/owners.h"

namespace qlibc::platform {

bool MachineFixturePresent() {
    struct stat st;
    return stat(kMachineFixtureDir, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FixturePath(const char *szName) {
    return std::string(kMachineFixtureDir) + "/" + szName;
}

void FixtureRecord(const std::string &line) {
    // If the file cannot be opened, the line is dropped and the caller is not told.
    if (const qlibc::FilePtr f(fopen(FixturePath("calls").c_str(), "ae")); f != nullptr)
        fprintf(f.get(), "%s\n", line.c_str());
}

}  // namespace qlibc::platform
