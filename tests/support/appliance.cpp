#include "support/appliance.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {

Appliance::Appliance() {
    WriteFile("/initrd", "");
}

Appliance &Appliance::SystemVersion(const KeyValues &keys) {
    WriteKeyValues("/etc.defaults/VERSION", keys);
    return *this;
}

Appliance &Appliance::Info(const KeyValues &keys) {
    WriteKeyValues("/etc/dravinfo.conf", keys);
    return *this;
}

Appliance &Appliance::Defaults(const KeyValues &keys) {
    WriteKeyValues("/etc.defaults/dravinfo.conf", keys);
    return *this;
}

// Can be called again either way: a failed unlink of a missing file is ignored, and false puts the
// file back.
Appliance &Appliance::NetworkInstall(bool yes) {
    if (yes)
        (void)unlink("/initrd");
    else
        WriteFile("/initrd", "");
    return *this;
}

Appliance &Appliance::Volume(const std::string &path, unsigned sizeMiB) {
    MountTmpfs("tmpfs", path, sizeMiB);
    return *this;
}

Appliance &Appliance::Patch(const std::string &dir, const KeyValues &version) {
    MakeDirs(dir);
    WriteKeyValues(dir + "/VERSION", version);
    return *this;
}

Appliance &Appliance::PatchFile(const std::string &dir, const std::string &name,
                                const std::string &content, unsigned mode) {
    WriteFile(dir + "/" + name, content, mode);
    return *this;
}

Appliance &Appliance::StandIn(const std::string &path, const std::string &body) {
    // The pattern with a name behind the number comes first, since the shorter one would match it
    // too. For "/proc/self/fd/7/a/b", r is "7/a/b": readlink resolves 7, and "/a/b" is put behind
    // the result. The line is logged before the body runs, so an exit there cannot lose it.
    std::string script =
        "#!/bin/sh\n{ printf '%s' \"$0\"; for a in \"$@\"; do case \"$a\" in "
        "/proc/self/fd/*/*) r=${a#/proc/self/fd/}; a=$(readlink "
        "\"/proc/self/fd/${r%%/*}\")/${r#*/};; "
        "/proc/self/fd/*) a=$(readlink \"$a\");; esac; printf '\\t%s' \"$a\"; done; "
        "printf '\\n'; } >> " +
        std::string(kCallLog) + "\n" + body + "\n";
    WriteFile(path, script, 0755);
    return *this;
}

std::vector<std::vector<std::string>> Appliance::Calls() {
    return ReadTabLines(kCallLog);
}

std::vector<std::vector<std::string>> CallsOf(const std::string &program) {
    std::vector<std::vector<std::string>> calls;
    // The match is on the path the script was started by, whole and not just its last part.
    for (auto &call : Appliance::Calls())
        if (!call.empty() && call[0] == program) calls.push_back(std::move(call));
    return calls;
}

std::vector<std::vector<std::string>> ReadTabLines(const std::string &path) {
    std::vector<std::vector<std::string>> out;
    for (const auto &line : ReadLines(path)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        // An empty field between tabs is kept, but one after the last tab is not: "a\t\tb" gives
        // three fields, "a\t" one.
        for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
        out.push_back(fields);
    }
    return out;
}

}  // namespace testsupport
