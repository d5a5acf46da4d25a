/*
 * Answers the current time through a one-entry table, either from the system clock or from a
 * number kept in a fixture file.
 */
#include "core/platform/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

time_t RealNow() {
    return time(nullptr);
}

// The fixture's "now"; without the file the real clock.
time_t FixtureNow() {
    std::string path = std::string(kMachineFixtureDir) + "/now";
    FILE *f = fopen(path.c_str(), "re");
    if (f == nullptr) return time(nullptr);
    long long seconds = 0;
    int n = fscanf(f, "%lld", &seconds);
    fclose(f);
    // A file that is there but does not start with a number is an error; only a file that cannot
    // be opened falls back on the real clock.
    if (n != 1) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<time_t>(seconds);
}

constexpr ClockOps kReal = {RealNow};
constexpr ClockOps kFixture = {FixtureNow};
constinit Seam<ClockOps> g_seam(kReal, &kFixture);

}  // namespace

const ClockOps &Clock() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
