// Stand-ins of the eCryptfs programs at "/usr/drav/sbin/", which this machine
// lacks. Each logs its call like every stand-in (support/appliance.h) and its
// whole environment into kEcryptfsEnvLog; what a tool reads through its
// standard input or a descriptor goes into kEcryptfsInput, the one place where
// a test may find secrets.
//   mount.ecryptfs LOWER TARGET -o OPTIONS: reads "passphrase_passwd=..." from
//     the descriptor that OPTIONS names with passphrase_passwd_fd= (status 1
//     without one) and bind-mounts LOWER on TARGET (a real mount, which the
//     real /bin/umount undoes). LOWER and TARGET as given (before the call log
//     reads a descriptor's path as the file it leads to) go into
//     kEcryptfsGiven, a line each call.
//   ecryptfs-wrap-passphrase FILE: reads the key and the passphrase, one line
//     each, and writes the toy file (kToyKeyHeader, passphrase, key) into FILE.
//   ecryptfs-unwrap-passphrase FILE: reads the passphrase (no newline); when
//     it is FILE's, prints "Passphrase: " on a first line and the key on the
//     second; else one error line and status 1.
//   ecryptfs-rewrap-passphrase FILE: reads the old and the new passphrase, one
//     line each; when the old one is FILE's, writes FILE again with the new.
//   keyctl: only logs.
#pragma once

#include <string>
#include <vector>

#include "support/appliance.h"

namespace testsupport {

inline constexpr const char *kEcryptfsEnvLog = "/tmp/ecryptfs.env";
inline constexpr const char *kEcryptfsInput = "/tmp/ecryptfs.input";
inline constexpr const char *kToyKeyHeader = "toy-wrapped-key";
inline constexpr const char *kEcryptfsGiven = "/tmp/ecryptfs.given";

void InstallEcryptfs(Appliance &appliance);

// A key file as the wrap stand-in writes it.
std::string ToyKeyFile(const std::string &passphrase, const std::string &key);
// The passphrase and key of a toy key file; false when it is not one.
bool ReadToyKeyFile(const std::string &path, std::string *pPassphrase, std::string *pKey);

// Whether the one mount.ecryptfs call logged in kEcryptfsGiven was given both
// folders as descriptor paths ("/proc/self/fd/N") of the walk, never as paths
// an account could aim elsewhere; gtest failures say what it was given.
void ExpectEcryptfsGivenWalked();

// One line per read secret: the tool's base name, then the values read, tab-separated.
std::vector<std::vector<std::string>> EcryptfsInputs();

}  // namespace testsupport
