/*
 * Generates the shell scripts that replace the eCryptfs tools and reads back what they logged. The
 * wrap, unwrap and rewrap scripts share one three-line toy key file, put together from the ReadToy
 * and WriteToy fragments, while Common starts every script with the environment log and the record
 * function.
 */
#include "support/ecryptfs.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/files.h"

namespace testsupport {
namespace {

// Each environment dump ends with a "---" line. record joins its arguments with tabs, since "$*"
// uses the first character of IFS; the inner subshell keeps that IFS from leaking into the rest of
// the script.
std::string Common() {
    return std::string("{ env; echo ---; } >> ") + kEcryptfsEnvLog +
           "\nrecord() { (IFS=\"$(printf '\\t')\"; printf '%s\\n' \"$*\") >> " + kEcryptfsInput +
           "; }\n";
}

// The toy file's passphrase (line 2) and key (line 3); status 1 when FILE is not one.
std::string ReadToy() {
    // Leaves the values in $stored and $key for the script text that follows, and exits the whole
    // script when the header does not match.
    return std::string("[ -f \"$1\" ] && [ \"$(sed -n 1p \"$1\")\" = ") + kToyKeyHeader +
           " ] || { echo \"Error: cannot read $1\" >&2; exit 1; }\n"
           "stored=$(sed -n 2p \"$1\"); key=$(sed -n 3p \"$1\")\n";
}

// pass is shell text such as "$new", expanded when the script runs, not here. $key must be set by
// then, from standard input or by ReadToy.
std::string WriteToy(const std::string &pass) {
    return std::string("printf '%s\\n%s\\n%s\\n' ") + kToyKeyHeader + " \"" + pass +
           "\" \"$key\" > \"$1\"\n";
}

}  // namespace

void InstallEcryptfs(Appliance &appliance) {
    const std::string sbin = "/usr/drav/sbin/";
    // The option string is split at commas and colons to find the descriptor:
    // "a,passphrase_passwd_fd=5" gives 5, and an empty or non-numeric result stops with status 1.
    // read returns nonzero on a line without a newline but still fills the variable, hence "||
    // true". exec makes the status of the bind mount the tool's own.
    appliance.StandIn(
        sbin + "mount.ecryptfs",
        Common() + "printf '%s\\t%s\\n' \"$1\" \"$2\" >> " + kEcryptfsGiven +
            "\nopts=; prev=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && opts=$a; prev=$a; done\n"
            "fd=$(printf '%s\\n' \"$opts\" | tr ',:' '\\n\\n' | sed -n "
            "'s/^passphrase_passwd_fd=//p')\n"
            "case $fd in ''|*[!0-9]*) echo 'no passphrase descriptor' >&2; exit 1;; esac\n"
            "line=; eval \"IFS= read -r line <&$fd\" || true\n"
            "record mount.ecryptfs \"${line#passphrase_passwd=}\"\n"
            "exec /bin/mount --bind \"$1\" \"$2\"");
    // Input order is key, then passphrase; WriteToy stores them the other way round.
    appliance.StandIn(sbin + "ecryptfs-wrap-passphrase",
                      Common() +
                          "IFS= read -r key || true; IFS= read -r pass || true\n"
                          "record ecryptfs-wrap-passphrase \"$key\" \"$pass\"\n" +
                          WriteToy("$pass"));
    // The passphrase is recorded before it is checked, so wrong attempts show up in EcryptfsInputs
    // too.
    appliance.StandIn(sbin + "ecryptfs-unwrap-passphrase",
                      Common() +
                          "IFS= read -r pass || true\n"
                          "record ecryptfs-unwrap-passphrase \"$pass\"\n" +
                          ReadToy() +
                          "[ \"$pass\" = \"$stored\" ] || { echo 'Error: Unwrapping passphrase "
                          "and inserting into the user session keyring failed'; exit 1; }\n"
                          "printf 'Passphrase: \\n%s\\n' \"$key\"");
    // ReadToy supplies the $key that WriteToy puts back, so only the passphrase changes; a wrong
    // old one exits before the file is touched.
    appliance.StandIn(sbin + "ecryptfs-rewrap-passphrase",
                      Common() +
                          "IFS= read -r old || true; IFS= read -r new || true\n"
                          "record ecryptfs-rewrap-passphrase \"$old\" \"$new\"\n" +
                          ReadToy() +
                          "[ \"$old\" = \"$stored\" ] || { echo 'Error: wrong passphrase' >&2; "
                          "exit 1; }\n" +
                          WriteToy("$new"));
    appliance.StandIn(sbin + "keyctl", Common());
}

std::string ToyKeyFile(const std::string &passphrase, const std::string &key) {
    return std::string(kToyKeyHeader) + "\n" + passphrase + "\n" + key + "\n";
}

bool ReadToyKeyFile(const std::string &path, std::string *pPassphrase, std::string *pKey) {
    if (!Exists(path)) return false;
    std::vector<std::string> lines = ReadLines(path);
    // Exactly three lines are required, and the outputs stay untouched when the answer is false.
    if (lines.size() != 3 || lines[0] != kToyKeyHeader) return false;
    *pPassphrase = lines[1];
    *pKey = lines[2];
    return true;
}

std::vector<std::vector<std::string>> EcryptfsInputs() {
    return ReadTabLines(kEcryptfsInput);
}

void ExpectEcryptfsGivenWalked() {
    const std::regex walked("/proc/self/fd/[0-9]+");
    const auto given = ReadTabLines(kEcryptfsGiven);
    // The size checks are ASSERTs because the indexing below relies on them; they leave only this
    // function, not the calling test.
    ASSERT_EQ(given.size(), 1u);
    ASSERT_EQ(given[0].size(), 2u);
    EXPECT_TRUE(std::regex_match(given[0][0], walked)) << given[0][0];
    EXPECT_TRUE(std::regex_match(given[0][1], walked)) << given[0][1];
}

}  // namespace testsupport
