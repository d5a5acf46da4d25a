// Builds a simulated appliance inside the test's sandbox: version and system
// information files, data volumes, an unpacked patch and stand-in programs for
// what this machine lacks. Everything is written at the appliance's real paths;
// the sandbox throws it away when the test ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Where every stand-in program appends one line per call: its path, then each
// argument, separated by tabs.
inline constexpr const char *kCallLog = "/tmp/standin.calls";

class Appliance {
  public:
    // A booted appliance ("/initrd" present), nothing else yet.
    Appliance();

    // "/etc.defaults/VERSION" of the installed release.
    Appliance &SystemVersion(const KeyValues &keys);
    // "/etc/dravinfo.conf" (live settings) and "/etc.defaults/dravinfo.conf".
    Appliance &Info(const KeyValues &keys);
    Appliance &Defaults(const KeyValues &keys);
    // Booted from the installer: "/initrd" absent.
    Appliance &NetworkInstall(bool yes = true);
    // A data volume: a tmpfs of the given size mounted at the path.
    Appliance &Volume(const std::string &path, unsigned sizeMiB);
    // An unpacked patch directory with its VERSION file and further files.
    Appliance &Patch(const std::string &dir, const KeyValues &version);
    Appliance &PatchFile(const std::string &dir, const std::string &name,
                         const std::string &content, unsigned mode = 0644);
    // A stand-in program at path: logs its call, then runs the shell body. An
    // argument "/proc/self/fd/N" (a descriptor the caller kept open for it) is
    // logged as the file it leads to when the stand-in runs, and
    // "/proc/self/fd/N/NAME" as NAME in that folder.
    Appliance &StandIn(const std::string &path, const std::string &body = "exit 0");

    // The calls logged by the stand-ins, one vector (path, args...) per call.
    static std::vector<std::vector<std::string>> Calls();
};

// The calls of one stand-in program, whole (path, args...), in their order.
std::vector<std::vector<std::string>> CallsOf(const std::string &program);

// The lines of a file split at tabs, as the stand-ins' logs hold them; none
// for a missing file.
std::vector<std::vector<std::string>> ReadTabLines(const std::string &path);

}  // namespace testsupport
